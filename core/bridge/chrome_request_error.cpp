/*
 * Builds the text that what() returns for a failed request from its kind, and keeps the kind and
 * the extension's own text as fields so callers can compare errors without parsing that text.
 */
#include "core/bridge/chrome_request_error.h"

namespace quendral {
namespace {

std::string describe(ChromeRequestError::Kind kind, const std::string& message) {
    using Kind = ChromeRequestError::Kind;
    switch (kind) {
        case Kind::extensionFailed: return "the extension reported an error: " + message;
        case Kind::profileNotConnected: return "the profile is not connected";
        case Kind::disconnected: return "the profile disconnected";
        case Kind::timeout: return "the extension did not answer in time";
        case Kind::unexpectedReply: return "the extension sent an unexpected reply";
        case Kind::messageTooLarge: return "the request could not be sent";
        case Kind::idInUse: return "another request with the same id is still waiting";
    }
    // Reached only for a value outside the named kinds, such as one cast from an integer.
    return "request failed";
}

}  // namespace

ChromeRequestError::ChromeRequestError(Kind kind, std::string message)
    : std::runtime_error(describe(kind, message)), kind(kind), message(std::move(message)) {}

}  // namespace quendral
