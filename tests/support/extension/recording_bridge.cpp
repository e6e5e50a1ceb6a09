/*
 * Runs a ChromeBridgeServer whose tasks are posted to a FakeExecutor and records every message and
 * disconnect as one Event, in the order they arrive. A disconnect is stored as an event with no
 * payload, and that is how payloadsOf and disconnectsOf tell the two kinds apart.
 */
#include "tests/support/extension/recording_bridge.h"

#include <algorithm>

namespace quendral::testing {

RecordingBridge::RecordingBridge() : RecordingBridge(ChromeBridgeServer::Options{}) {}

RecordingBridge::RecordingBridge(ChromeBridgeServer::Options options)
    : server_([this](ChromeBridgeServer::Task task) { mainThread_.post(std::move(task)); }, std::move(options)) {
    server_.onMessage = [this](const std::string& connection, const Browser* browser, const std::string& payload) {
        events_.push_back({connection, browser, payload});
    };
    server_.onDisconnect = [this](const std::string& connection) { events_.push_back({connection, nullptr, {}}); };
}

// Counts events from all connections together, messages and disconnects alike, and waits until
// there are at least count of them.
bool RecordingBridge::waitForEvents(std::size_t count, std::chrono::milliseconds limit) {
    return runUntil([&] { return events_.size() >= count; }, limit);
}

bool RecordingBridge::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return mainThread_.runUntil(done, limit);
}

std::vector<std::string> RecordingBridge::payloadsOf(const std::string& connection) const {
    std::vector<std::string> payloads;
    for (const Event& event : events_) {
        if (event.connection == connection && event.payload) payloads.push_back(*event.payload);
    }
    return payloads;
}

// Counts only events without a payload, which are the disconnects of that connection.
std::size_t RecordingBridge::disconnectsOf(const std::string& connection) const {
    return static_cast<std::size_t>(std::count_if(events_.begin(), events_.end(), [&](const Event& event) {
        return event.connection == connection && !event.payload;
    }));
}

}  // namespace quendral::testing
