#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/chrome_bridge_server.h"
#include "tests/support/platform/fake_executor.h"

namespace quendral::testing {

// The application's socket server with a main thread that the test runs:
// every message and disconnect it hands on is kept, in order.
class RecordingBridge {
public:
    struct Event {
        std::string connection;
        const Browser* browser = nullptr;
        std::optional<std::string> payload;  // absent: the connection closed
    };

    RecordingBridge();
    explicit RecordingBridge(ChromeBridgeServer::Options options);

    void start(const std::filesystem::path& socket) { server_.start(socket); }
    ChromeBridgeServer& server() { return server_; }
    const std::vector<Event>& events() const { return events_; }

    // Runs the main thread until `count` events came in all.
    bool waitForEvents(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Runs the main thread until `done` holds.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Runs what the server handed on so far.
    void runPending() { mainThread_.runPending(); }

    std::vector<std::string> payloadsOf(const std::string& connection) const;
    std::size_t disconnectsOf(const std::string& connection) const;

private:
    FakeExecutor mainThread_;
    std::vector<Event> events_;
    ChromeBridgeServer server_;
};

}  // namespace quendral::testing
