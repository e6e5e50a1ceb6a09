#include "platform/autostart_login_item.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/model/bridge.h"
#include "core/support/desktop_entry_file.h"
#include "tests/support/common/temporary_folder.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using Status = LoginItem::Status;

class AutostartLoginItemTest : public ::testing::Test {
protected:
    testing::TemporaryFolder config;
    fs::path application = "/opt/Quendral apps/100% \"real\"/Quendral";
    fs::path entry = config / "autostart/app.quendral.mac.desktop";
};

TEST_F(AutostartLoginItemTest, RegisteringWritesAnEntryThatStartsTheApplicationAndUnregisteringRemovesIt) {
    AutostartLoginItem item(config.path(), application);
    EXPECT_EQ(item.file(), entry);
    EXPECT_EQ(item.status(), Status::notRegistered);

    item.registerItem();
    EXPECT_EQ(item.status(), Status::enabled);
    auto written = DesktopEntryFile::read(entry);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->value("Type"), "Application");
    EXPECT_EQ(written->value("Name"), "Quendral");
    EXPECT_EQ(written->command(),
              (std::vector<std::string>{application.string(), std::string(Bridge::launchedAtLoginArgument)}))
        << "a start at login is not the user's";
    EXPECT_EQ(fs::status(entry).permissions() & fs::perms::all, fs::perms(0644));

    item.registerItem();  // again: still one entry, still enabled
    EXPECT_EQ(item.status(), Status::enabled);

    item.unregisterItem();
    EXPECT_EQ(item.status(), Status::notRegistered);
    EXPECT_FALSE(fs::exists(entry));
    item.unregisterItem();  // nothing there: fine
    EXPECT_EQ(item.status(), Status::notRegistered);
}

TEST_F(AutostartLoginItemTest, AnEntryAnEarlierVersionWroteIsRenewedAndAnyOtherLeftAlone) {
    const std::string earlier = "[Desktop Entry]\nType=Application\nName=Quendral\nExec=" +
                                DesktopEntryFile::execValue({application.string()}) + "\n";
    struct Case {
        std::string name;
        std::string text;
        bool renewed;
    };
    const std::vector<Case> cases = {
        {"written by an earlier version", earlier + "X-GNOME-Autostart-enabled=true\n", true},
        {"turned off by the user", earlier + "Hidden=true\n", false},
        {"another command", "[Desktop Entry]\nType=Application\nExec=/usr/bin/env Quendral\n", false},
        {"written by this version", AutostartLoginItem::entryText(application), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(entry.parent_path());
        std::ofstream(entry, std::ios::trunc) << c.text;
        AutostartLoginItem(config.path(), application).renewEarlierEntry();
        std::ifstream file(entry);
        const std::string now{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        EXPECT_EQ(now, c.renewed ? AutostartLoginItem::entryText(application) : c.text);
    }
    fs::remove(entry);
    AutostartLoginItem(config.path(), application).renewEarlierEntry();
    EXPECT_FALSE(fs::exists(entry)) << "no entry, none made";
}

TEST_F(AutostartLoginItemTest, AnEntryTurnedOffByTheUserIsNotRegisteredUntilRegisteredAgain) {
    AutostartLoginItem item(config.path(), application);
    fs::create_directories(entry.parent_path());
    for (const char* line : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        std::ofstream(entry, std::ios::trunc) << "[Desktop Entry]\nType=Application\nExec=x\n" << line << "\n";
        EXPECT_EQ(item.status(), Status::notRegistered) << line;
        item.registerItem();
        EXPECT_EQ(item.status(), Status::enabled) << line;
    }
}

TEST_F(AutostartLoginItemTest, WithoutAKnownApplicationTheItemIsNotFoundAndCannotBeRegistered) {
    AutostartLoginItem item(config.path(), std::nullopt);
    EXPECT_EQ(item.status(), Status::notFound);
    try {
        item.registerItem();
        FAIL() << "registered without an application";
    } catch (const LoginItemError& error) {
        EXPECT_EQ(error.kind, LoginItemError::Kind::applicationNotFound);
    }
    EXPECT_FALSE(fs::exists(entry));
}

TEST_F(AutostartLoginItemTest, AFailedWriteOrRemovalSaysWhyAndLeavesTheStatusAsItIs) {
    AutostartLoginItem item(config.path(), application);
    // A file where the autostart folder should be: even root cannot write below it.
    std::ofstream(config / "autostart") << "not a folder";
    try {
        item.registerItem();
        FAIL() << "wrote below a file";
    } catch (const LoginItemError& error) {
        EXPECT_EQ(error.kind, LoginItemError::Kind::registerFailed);
        EXPECT_EQ(error.file, entry);
        EXPECT_NE(error.code, 0);
        EXPECT_NE(std::string(error.what()).find(entry.string()), std::string::npos) << error.what();
    }
    EXPECT_EQ(item.status(), Status::notRegistered);
    item.unregisterItem();  // nothing can be there

    // A non-empty folder where the entry should be cannot be removed.
    fs::remove(config / "autostart");
    fs::create_directories(entry / "inside");
    EXPECT_EQ(item.status(), Status::notRegistered);
    try {
        item.unregisterItem();
        FAIL() << "removed a folder with content";
    } catch (const LoginItemError& error) {
        EXPECT_EQ(error.kind, LoginItemError::Kind::unregisterFailed);
        EXPECT_NE(error.code, 0);
    }
}

}  // namespace
}  // namespace quendral
