#pragma once

#include <utility>
#include <variant>

#include "core/bridge/chrome_request_error.h"
#include "core/bridge/extension_message.h"

namespace quendral {

// How a request to the extension ended: the reply matched by its id (of any
// kind), or why none came.
class RequestResult {
public:
    RequestResult(ExtensionMessage reply) : outcome_(std::move(reply)) {}
    RequestResult(ChromeRequestError error) : outcome_(std::move(error)) {}

    // Null unless the request ended that way.
    const ExtensionMessage* reply() const { return std::get_if<ExtensionMessage>(&outcome_); }
    const ChromeRequestError* error() const { return std::get_if<ChromeRequestError>(&outcome_); }

    // The reply, or throws the ChromeRequestError: what a waiting caller
    // (a blocked worker, a resumed coroutine) goes on with.
    ExtensionMessage get() && {
        if (ChromeRequestError* failure = std::get_if<ChromeRequestError>(&outcome_)) throw std::move(*failure);
        return std::get<ExtensionMessage>(std::move(outcome_));
    }

private:
    std::variant<ExtensionMessage, ChromeRequestError> outcome_;
};

}  // namespace quendral
