#include "core/model/bridge.h"

#include <gtest/gtest.h>

#include "tests/support/common/temporary_folder.h"

namespace quendral {
namespace {

TEST(Bridge, PathsFollowTheHomeAndDataFolders) {
    testing::TemporaryHome home;
    const auto support = home.path() / ".local/share/Quendral";
    EXPECT_EQ(Bridge::supportDirectory(), support);
    EXPECT_EQ(Bridge::socketURL(), support / "bridge.sock");
    EXPECT_EQ(Bridge::quitMarkerURL(), support / "quit-by-user");
    EXPECT_EQ(Bridge::supportDirectory(), Bridge::supportDirectory());
    EXPECT_FALSE(std::filesystem::exists(support));

    testing::ScopedEnvironment data("XDG_DATA_HOME", (home.path() / "data").string());
    EXPECT_EQ(Bridge::socketURL(), home.path() / "data/Quendral/bridge.sock");
    testing::ScopedEnvironment relative("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(Bridge::supportDirectory(), support);
}

TEST(Bridge, Names) {
    EXPECT_EQ(Bridge::appBundleIdentifier, "app.quendral.mac");
    EXPECT_EQ(Bridge::nativeHostName, "app.quendral.host");
    EXPECT_EQ(Bridge::hostExecutableName, "quendral-host");
    EXPECT_EQ(Bridge::extensionID, "incfnekgfkpicchbgelbdjmfomblphfo");
}

}  // namespace
}  // namespace quendral
