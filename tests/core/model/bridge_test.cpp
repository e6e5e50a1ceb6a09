/*
 * Checks where the bridge keeps its files and which fixed identifiers it exposes; each path is
 * derived from the data folder of the given UserPaths.
 */
#include "core/model/bridge.h"

#include <gtest/gtest.h>

namespace quendral {
namespace {

TEST(Bridge, PathsLieInTheDataFolder) {
    // underHome puts data at .local/share under the home. Overriding data moves the support
    // folder, the socket and the quit marker together.
    UserPaths paths = UserPaths::underHome("/home/u");
    EXPECT_EQ(Bridge::supportDirectory(paths), "/home/u/.local/share/Quendral");
    paths.data = "/elsewhere/data";
    EXPECT_EQ(Bridge::supportDirectory(paths), "/elsewhere/data/Quendral");
    EXPECT_EQ(Bridge::socketURL(paths), "/elsewhere/data/Quendral/bridge.sock");
    EXPECT_EQ(Bridge::quitMarkerURL(paths), "/elsewhere/data/Quendral/quit-by-user");
}

TEST(Bridge, Names) {
    EXPECT_EQ(Bridge::appBundleIdentifier, "app.quendral.mac");
    EXPECT_EQ(Bridge::nativeHostName, "app.quendral.host");
    EXPECT_EQ(Bridge::hostExecutableName, "quendral-host");
    EXPECT_EQ(Bridge::extensionID, "incfnekgfkpicchbgelbdjmfomblphfo");
}

}  // namespace
}  // namespace quendral
