#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/bridge/hub_server.h"
#include "platform/executor.h"

namespace quendral::testing {

// Stands in for the socket server: records what the hub sends, and hands the
// hub messages and disconnections as the real one does, each posted to the
// main executor.
class FakeHubServer final : public HubServer {
public:
    struct Sent {
        std::string connection;
        nlohmann::json message;
    };

    explicit FakeHubServer(Executor& main) : main_(main) {}

    void start(const std::filesystem::path& socket, MessageHandler onMessage,
               DisconnectHandler onDisconnect) override;
    // Refuses what the real one refuses: a message too large for the browser.
    void sendMessage(const json::Ordered& message, const std::string& connection) override;
    void stop() override { stopped = true; }

    void deliver(const std::string& connection, const std::string& payload, const Browser* browser = nullptr);
    void deliver(const std::string& connection, const nlohmann::json& message, const Browser* browser = nullptr);
    void disconnect(const std::string& connection);

    // The messages of one type, in the order sent.
    std::vector<Sent> sentOfType(const std::string& type) const;

    // When set, start throws std::runtime_error with this text.
    std::optional<std::string> startError;
    std::filesystem::path socket;
    bool stopped = false;
    std::vector<Sent> sent;

private:
    Executor& main_;
    MessageHandler onMessage_;
    DisconnectHandler onDisconnect_;
};

}  // namespace quendral::testing
