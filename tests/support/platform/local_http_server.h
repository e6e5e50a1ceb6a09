#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <QTcpServer>

namespace quendral::testing {

// A small HTTP/1.1 server on 127.0.0.1, on the test's own event loop: GET
// answers with what the test put at a path (404 for anything else), then
// closes the connection.
class LocalHttpServer {
public:
    struct Response {
        int status = 200;
        std::string body;
        std::map<std::string, std::string> headers;
    };

    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    void put(const std::string& path, Response response) { responses_[path] = std::move(response); }
    void put(const std::string& path, std::string body) { put(path, Response{200, std::move(body), {}}); }

    // "http://127.0.0.1:PORT" + path.
    std::string url(const std::string& path) const;
    // How many requests asked for a path.
    int requests(const std::string& path) const;
    int requests() const;

    // An address on 127.0.0.1 where nothing listens.
    static std::string unreachableURL(const std::string& path);

private:
    void serve(class QTcpSocket* socket);

    std::unique_ptr<QTcpServer> server_;
    std::map<std::string, Response> responses_;
    std::map<std::string, int> requests_;
};

}  // namespace quendral::testing
