#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "core/model/browser.h"
#include "core/support/json_writer.h"

namespace quendral {

// What the hub needs of the socket server. Events reach the handlers on the
// main thread, one unit of work each, in the order they happened.
class HubServer {
public:
    // Connection id, the browser that started the host (or null), one message.
    using MessageHandler =
        std::function<void(const std::string& connection, const Browser* browser, const std::string& payload)>;
    using DisconnectHandler = std::function<void(const std::string& connection)>;

    virtual ~HubServer() = default;

    // Listens on the socket; throws (with a readable message) when it cannot.
    virtual void start(const std::filesystem::path& socket, MessageHandler onMessage,
                       DisconnectHandler onDisconnect) = 0;
    // Encodes, frames and queues one message; throws when it cannot be sent
    // (too large for the browser). Says nothing about delivery.
    virtual void sendMessage(const json::Ordered& message, const std::string& connection) = 0;
    // Closes every connection and stops listening, without reporting events.
    virtual void stop() = 0;
};

}  // namespace quendral
