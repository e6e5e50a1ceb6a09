// The real host between the real application socket server and Debian's
// Chromium running the test extension: the manifest that the installer
// writes is the one Chromium reads, Chromium starts the host with it, and the
// server names the browser from the host's parent.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/bridge/extension_message.h"
#include "core/bridge/native_host_installer.h"
#include "core/model/bridge.h"
#include "core/support/atomic_file.h"
#include "tests/support/browser/chromium_process.h"
#include "tests/support/common/temporary_folder.h"
#include "tests/support/extension/recording_bridge.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::RecordingBridge;
using testing::ScopedEnvironment;
using testing::TemporaryFolder;

TEST(ChromiumSmokeTest, TheExtensionReachesTheServerThroughTheRealHost) {
    // Skipped, not failed, on machines without Chromium.
    if (!testing::ChromiumProcess::installed()) {
        GTEST_SKIP() << "Chromium is not installed (script/install-dependencies)";
    }
    TemporaryFolder folder;
    // HOME and the XDG folders point into the temporary folder, so UserPaths and Chromium both
    // resolve there.
    ScopedEnvironment home("HOME", (folder / "home").string());
    ScopedEnvironment config("XDG_CONFIG_HOME", (folder / "config").string());
    ScopedEnvironment data("XDG_DATA_HOME", (folder / "data").string());
    ScopedEnvironment cache("XDG_CACHE_HOME", (folder / "cache").string());

    const Browser* chromium = Browser::withID("chromium");
    ASSERT_NE(chromium, nullptr);
    UserPaths paths = UserPaths::fromEnvironment();
    fs::path userData = *chromium->dataDirectory(Browser::DataRoot::of(paths));
    // Chromium's user data follows XDG_CONFIG_HOME.
    ASSERT_EQ(userData, folder / "config/chromium");
    fs::create_directories(userData);
    // The manifest goes into the user data folder before Chromium starts.
    EXPECT_TRUE(NativeHostInstaller::install(NativeHostManifest::quendral(QUENDRAL_HOST_PROGRAM), userData));
    fs::copy(QUENDRAL_TEST_EXTENSION, folder / "extension");

    RecordingBridge bridge;
    // The bridge listens on the socket derived from the same paths before the browser starts, so
    // the host's first connection finds a server.
    bridge.start(Bridge::socketURL(paths));
    testing::ChromiumProcess browser(userData, folder / "extension", folder / "chromium.log");

    // Waits for the first event, and prints Chromium's log if none arrives in time.
    ASSERT_TRUE(bridge.waitForEvents(1, testing::browserLimit))
        << "no hello; Chromium said:\n" << files::readFile(folder / "chromium.log");
    const RecordingBridge::Event& hello = bridge.events().front();
    ASSERT_TRUE(hello.payload);
    ExtensionMessage greeting = ExtensionMessage::read(*hello.payload);
    EXPECT_EQ(greeting.type, ExtensionMessage::Kind::hello);
    EXPECT_EQ(greeting.version, "1.0.0");
    // 36 characters is the length of a UUID in text form.
    EXPECT_EQ(greeting.profile.value_or("").size(), 36u) << "a random id of its own";
    // The browser is identified as chromium from the host's parent, with nothing sent by the
    // extension to say so.
    EXPECT_EQ(hello.browser, chromium);

    // Sent on the hello's own connection, so the pong comes from the same host.
    bridge.server().sendMessage(json::Ordered{{"type", "ping"}, {"id", "SMOKE-1"}}, hello.connection);
    ASSERT_TRUE(bridge.waitForEvents(2, testing::browserLimit));
    ASSERT_TRUE(bridge.events()[1].payload);
    ExtensionMessage pong = ExtensionMessage::read(*bridge.events()[1].payload);
    EXPECT_EQ(pong.type, ExtensionMessage::Kind::pong);
    // The pong echoes the ping's id.
    EXPECT_EQ(pong.id, "SMOKE-1");
    EXPECT_EQ(pong.bookmarks, 0);
    // A fresh profile holds no bookmarks or folders.
    EXPECT_EQ(pong.folders, 0);
    std::vector<std::optional<std::string>> kinds;
    // Missing roots give an empty list, which then fails the comparison below.
    for (const ExtensionMessage::RootFolder& root : pong.roots.value_or(std::vector<ExtensionMessage::RootFolder>{})) {
        kinds.push_back(root.folderType);
    }
    // The mobile root shows only once it holds something.
    EXPECT_EQ(kinds, (std::vector<std::optional<std::string>>{"bookmarks-bar", "other"}));
}

}  // namespace
}  // namespace quendral
