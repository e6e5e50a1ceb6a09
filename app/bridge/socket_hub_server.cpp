/*
 * Adapts ChromeBridgeServer to HubServer: every task the bridge server produces is posted to the
 * main executor, and start stores both handlers before listening so no event arrives without one.
 */
#include "app/bridge/socket_hub_server.h"

#include <utility>

namespace quendral {

SocketHubServer::SocketHubServer(Executor& main, ChromeBridgeServer::Options options)
    : server_([&main](ChromeBridgeServer::Task task) { main.post(std::move(task)); }, std::move(options)) {}

void SocketHubServer::start(const std::filesystem::path& socket, MessageHandler onMessage,
                            DisconnectHandler onDisconnect) {
    server_.onMessage = std::move(onMessage);
    server_.onDisconnect = std::move(onDisconnect);
    server_.start(socket);
}

void SocketHubServer::sendMessage(const json::Ordered& message, const std::string& connection) {
    server_.sendMessage(message, connection);
}

void SocketHubServer::stop() {
    server_.stop();
}

}  // namespace quendral
