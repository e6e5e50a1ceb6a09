#include "core/cleanup/fetch_error.h"

namespace quendral {
namespace {

const char* describe(FetchError::Kind kind) {
    switch (kind) {
    case FetchError::Kind::cannotFindHost: return "host not found";
    case FetchError::Kind::cannotConnectToHost: return "cannot connect";
    case FetchError::Kind::resolverUnavailable: return "names cannot be looked up";
    case FetchError::Kind::blockedAddress: return "local or private address refused";
    case FetchError::Kind::timedOut: return "timed out";
    case FetchError::Kind::cancelled: return "cancelled";
    case FetchError::Kind::tooManyRedirects: return "too many redirects";
    case FetchError::Kind::unsupportedURL: return "unsupported address";
    case FetchError::Kind::secureConnectionFailed: return "secure connection failed";
    case FetchError::Kind::badServerResponse: return "bad server response";
    case FetchError::Kind::other: return "request failed";
    }
    return "request failed";
}

}  // namespace

FetchError::FetchError(Kind kind, std::string detail)
    : std::runtime_error(detail.empty() ? describe(kind) : std::string(describe(kind)) + ": " + detail),
      kind(kind),
      detail(std::move(detail)) {}

}  // namespace quendral
