#pragma once

#include <stdexcept>
#include <string>

namespace quendral {

// Why one HTTP request of a link check got no status.
class FetchError : public std::runtime_error {
public:
    enum class Kind {
        cannotFindHost,          // the name does not exist
        cannotConnectToHost,     // nothing takes the connection
        resolverUnavailable,     // names cannot be looked up right now (offline)
        blockedAddress,          // a local or private destination, never contacted
        timedOut,
        cancelled,
        tooManyRedirects,
        unsupportedURL,          // not http or https, or not a usable address
        secureConnectionFailed,
        badServerResponse,
        other,
    };

    explicit FetchError(Kind kind, std::string detail = {});

    Kind kind;
    std::string detail;  // the transport's own words, when it gave any
};

}  // namespace quendral
