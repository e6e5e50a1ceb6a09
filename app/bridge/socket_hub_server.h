#pragma once

#include "app/bridge/chrome_bridge_server.h"
#include "app/bridge/hub_server.h"
#include "platform/executor.h"

namespace quendral {

// The hub's server: the application's socket, with its events posted to the
// main thread.
class SocketHubServer final : public HubServer {
public:
    explicit SocketHubServer(Executor& main, ChromeBridgeServer::Options options = {});

    void start(const std::filesystem::path& socket, MessageHandler onMessage,
               DisconnectHandler onDisconnect) override;
    void sendMessage(const json::Ordered& message, const std::string& connection) override;
    void stop() override;

private:
    ChromeBridgeServer server_;
};

}  // namespace quendral
