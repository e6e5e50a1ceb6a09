#pragma once

#include <stdexcept>
#include <string>

namespace quendral {

// Why a request to the extension failed.
class ChromeRequestError : public std::runtime_error {
public:
    enum class Kind {
        extensionFailed,      // the extension answered with an error; `message` holds its text
        profileNotConnected,  // no connected profile uses the connection
        disconnected,         // the connection closed while the request waited
        timeout,              // no reply in time
        unexpectedReply,      // another kind of reply, or one without the field asked for
        messageTooLarge,      // not sent: the request could not be encoded or framed
        idInUse,              // not sent: another request under its id still waits for its reply
    };

    explicit ChromeRequestError(Kind kind, std::string message = {});

    static ChromeRequestError extensionFailed(std::string message) {
        return ChromeRequestError(Kind::extensionFailed, std::move(message));
    }

    Kind kind;
    std::string message;  // only for extensionFailed

    friend bool operator==(const ChromeRequestError& a, const ChromeRequestError& b) {
        return a.kind == b.kind && a.message == b.message;
    }
};

}  // namespace quendral
