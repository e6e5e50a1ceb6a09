/*
 * Fakes the hub's socket server: start keeps the handlers, sendMessage checks and records outgoing
 * messages, and deliver and disconnect post the handler call to the main executor, so nothing
 * reaches the hub until that executor runs.
 */
#include "tests/support/hub/fake_hub_server.h"

#include <stdexcept>

#include "core/bridge/app_to_extension.h"
#include "core/bridge/native_message_framer.h"

namespace quendral::testing {

void FakeHubServer::start(const std::filesystem::path& path, MessageHandler onMessage,
                          DisconnectHandler onDisconnect) {
    socket = path;
    // The socket path is kept even when start throws.
    if (startError) throw std::runtime_error(*startError);
    onMessage_ = std::move(onMessage);
    onDisconnect_ = std::move(onDisconnect);
}

void FakeHubServer::sendMessage(const json::Ordered& message, const std::string& connection) {
    std::string payload = AppToExtension::encode(message);
    NativeMessageFramer::frame(payload);  // throws past the browser's limit
    // Parsed back to JSON, so tests compare fields, not text.
    sent.push_back({connection, nlohmann::json::parse(payload)});
}

void FakeHubServer::deliver(const std::string& connection, const std::string& payload, const Browser* browser) {
    // The handler is captured at post time, so a later start doesn't change a message already
    // posted.
    main_.post([handler = onMessage_, connection, payload, browser] {
        if (handler) handler(connection, browser, payload);
    });
}

void FakeHubServer::deliver(const std::string& connection, const nlohmann::json& message, const Browser* browser) {
    deliver(connection, message.dump(), browser);
}

void FakeHubServer::disconnect(const std::string& connection) {
    main_.post([handler = onDisconnect_, connection] {
        if (handler) handler(connection);
    });
}

std::vector<FakeHubServer::Sent> FakeHubServer::sentOfType(const std::string& type) const {
    std::vector<Sent> found;
    for (const Sent& entry : sent) {
        if (entry.message.value("type", "") == type) found.push_back(entry);
    }
    return found;
}

}  // namespace quendral::testing
