/*
 * Implements the blocking client over the hub: each method builds one request, passes it to ask,
 * which sends it and checks the reply against the kind that method expects through
 * ExtensionMessage::expect, then takes the payload that kind should carry. A reply of the right
 * kind whose payload is missing becomes an unexpectedReply error, so a caller gets either data or
 * a ChromeRequestError.
 */
#include "app/bridge/extension_profile_client.h"

#include <stdexcept>
#include <utility>

#include "core/support/uuid.h"

namespace quendral {

namespace {

ChromeRequestError unexpectedReply() {
    return ChromeRequestError(ChromeRequestError::Kind::unexpectedReply);
}

}  // namespace

// Uses the default Timeouts: one minute for the tree and canonical addresses, five minutes for
// apply and its result.
ExtensionProfileClient::ExtensionProfileClient(ChromeHub& hub, ChromeHub::ConnectionID connection)
    : ExtensionProfileClient(hub, std::move(connection), Timeouts{}) {}

ExtensionProfileClient::ExtensionProfileClient(ChromeHub& hub, ChromeHub::ConnectionID connection, Timeouts timeouts)
    : hub_(&hub), hubThread_(&hub.hubThread()), connection_(std::move(connection)), timeouts_(timeouts) {}

void ExtensionProfileClient::checkOffHubThread() const {
    // Waiting on the main thread would keep the reply from ever arriving.
    if (hubThread_->isCurrentThread()) throw std::logic_error("a profile client must not be called on the main thread");
}

ChromeBookmarks ExtensionProfileClient::getTree() {
    ExtensionMessage reply =
        ask(AppToExtension::GetTree{makeUUID()}, timeouts_.tree, ExtensionMessage::Kind::tree);
    // A tree reply without a tree is treated like a reply of the wrong kind.
    if (!reply.tree) throw unexpectedReply();
    return std::move(*reply.tree);
}

std::map<std::string, std::optional<std::string>> ExtensionProfileClient::canonicalize(
    const std::vector<std::string>& urls) {
    ExtensionMessage reply = ask(AppToExtension::Canonicalize{makeUUID(), urls}, timeouts_.canonical,
                                 ExtensionMessage::Kind::canonical);
    if (!reply.urls) throw unexpectedReply();
    return std::move(*reply.urls);
}

// The caller's id names the apply request itself, so getApplyResult can later ask about the same
// run by that id.
ApplyResult ExtensionProfileClient::apply(const std::vector<ChromeOperation>& operations,
                                          const std::map<std::string, std::string>& refs, const std::string& id) {
    // A failure text in the reply is still a result: the runner judges it.
    return ask(AppToExtension::Apply{id, operations, refs}, timeouts_.apply, ExtensionMessage::Kind::applied)
        .applyResult();
}

std::optional<ApplyResult> ExtensionProfileClient::getApplyResult(const std::string& id) {
    ExtensionMessage reply = ask(AppToExtension::GetApplyResult{makeUUID(), id}, timeouts_.applyResult,
                                 ExtensionMessage::Kind::applyResult);
    // Only an explicit true counts: a missing or false flag both mean the extension holds no
    // result for this id, which is reported as nothing rather than as an error.
    if (reply.found != true) return std::nullopt;
    return reply.applyResult();
}

}  // namespace quendral
