#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/bridge/chrome_hub.h"
#include "tests/support/common/temporary_folder.h"
#include "tests/support/hub/fake_hub_server.h"
#include "tests/support/platform/fake_clock.h"
#include "tests/support/platform/fake_executor.h"
#include "tests/support/platform/recording_log.h"

namespace quendral::testing {

// A hub on fakes: server, main thread, worker pool, clocks, log, and user
// defaults in a temporary file. Work posted to the main thread runs when the
// test calls settle(); the pool's work when it calls runBackground().
class HubTestbed {
public:
    HubTestbed();
    ~HubTestbed();

    // Creates the hub; set `startError` or the defaults before, to see them read.
    ChromeHub& start();

    // A message or disconnection from the server, handled at once.
    void receive(const std::string& connection, const nlohmann::json& message, const Browser* browser = nullptr);
    void disconnect(const std::string& connection);
    // "hello" with a profile id (none: a legacy extension) and a version.
    void hello(const std::string& connection, const std::optional<std::string>& profile,
               const Browser* browser = nullptr, const std::optional<std::string>& version = "1.2.0");

    // Runs the main thread's work until none is left.
    void settle();
    // Runs the pool's work queued now, then the main thread's.
    void runBackground();

    TemporaryFolder folder;
    // The user's folders, all under folder/home.
    UserPaths paths = UserPaths::underHome(folder / "home");
    FakeExecutor main;
    FakeExecutor background;
    FakeClock clock;
    RecordingLog log;
    std::unique_ptr<UserDefaults> defaults;
    FakeHubServer* server = nullptr;  // owned by the hub once started
    std::optional<std::string> startError;
    std::unique_ptr<ChromeHub> hub;
};

}  // namespace quendral::testing
