#pragma once

#include <string>
#include <string_view>

namespace quendral::testing {

// A port on 127.0.0.1 where nothing listens for as long as this lives: the
// socket holds the port without listening, so a connection there is refused
// at once and no other test's server can be given the port meanwhile.
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by the path.
    std::string url(std::string_view path) const;

private:
    int socket_ = -1;
    int port_ = 0;
};

}  // namespace quendral::testing
