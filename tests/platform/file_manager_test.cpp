/*
 * Tests FileManager, which reveals folders and files through a file manager on the session bus
 * when one answers, and otherwise runs xdg-open on a file URL through the launcher it is given.
 * Each test builds a FileManager from a bus connection and a recorder launcher that stores every
 * command. The bus tests publish a fake FileManager1 object on a private bus and pump the Qt event
 * loop until its call arrives. Before each test only home/Library/Safari exists.
 */
#include "platform/file_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/common/temporary_folder.h"
#include "tests/support/platform/private_bus.h"
#include "tests/support/platform/qt_application.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using Command = std::vector<std::string>;

class FileManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureQtApplication();
        // Only this folder is made, so Library is the nearest existing ancestor of
        // Library/Missing/Deeper.
        fs::create_directories(home / "Library/Safari");
    }

    // Records each command in launched and always reports success, so a fallback never follows a
    // failed launch.
    ProcessLauncher::Launch recorder() {
        return [this](const Command& command) {
            launched.push_back(command);
            return true;
        };
    }

    // Plain concatenation with no percent-encoding, so the bus tests append their encoded tail to
    // it by hand.
    std::string urlOf(const fs::path& folder) const { return "file://" + folder.string(); }

    testing::TemporaryFolder home;
    std::vector<Command> launched;
};

TEST_F(FileManagerTest, WithoutABusTheFolderOpensWithTheDefaultHandler) {
    // The socket path does not exist, so the connection never opens and every call falls back to
    // the launcher before it returns; no events are processed before launched is checked.
    FileManager files(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/quendral-bus"),
                                                    QStringLiteral("quendral-test-no-session-bus")),
                      recorder());
    files.showFolder(home / "Library/Safari");
    // Neither Missing nor Deeper exists, so the nearest existing ancestor, Library, opens instead.
    files.showFolder(home / "Library/Missing/Deeper");
    // A file opens its containing folder, not the file itself.
    files.showFile(home / "Library/Safari/Bookmarks.plist");
    EXPECT_EQ(launched, (std::vector<Command>{{"xdg-open", urlOf(home / "Library/Safari")},
                                              {"xdg-open", urlOf(home / "Library")},
                                              {"xdg-open", urlOf(home / "Library/Safari")}}));
}

class FileManagerOnABusTest : public FileManagerTest {
protected:
    void SetUp() override {
        FileManagerTest::SetUp();
        if (!bus.available()) GTEST_SKIP() << "dbus-daemon is not installed";
    }

    testing::PrivateBus bus;
};

TEST_F(FileManagerOnABusTest, TheFileManagerShowsTheFolder) {
    // Answers every call with an empty reply and records each message in calls.
    testing::FakeBusObject fileManager([](const QDBusMessage&) { return QVariantList{}; });
    ASSERT_TRUE(fileManager.publish(bus.connect(), QStringLiteral("org.freedesktop.FileManager1"),
                                    QStringLiteral("/org/freedesktop/FileManager1")));
    FileManager files(bus.connect(), recorder());
    fs::create_directories(home / "With space%");
    files.showFolder(home / "With space%");
    ASSERT_TRUE(testing::processEventsUntil([&] { return !fileManager.calls.empty(); }));
    const QDBusMessage& call = fileManager.calls.front();
    EXPECT_EQ(call.member(), "ShowFolders");
    // The space is encoded as %20 and the percent sign as %25.
    EXPECT_EQ(call.arguments().value(0).toStringList(),
              QStringList{QString::fromStdString(urlOf(home.path())) + "/With%20space%25"});
    EXPECT_TRUE(launched.empty());
}

TEST_F(FileManagerOnABusTest, AFileIsShownSelectedInItsFolder) {
    testing::FakeBusObject fileManager([](const QDBusMessage&) { return QVariantList{}; });
    ASSERT_TRUE(fileManager.publish(bus.connect(), QStringLiteral("org.freedesktop.FileManager1"),
                                    QStringLiteral("/org/freedesktop/FileManager1")));
    FileManager files(bus.connect(), recorder());
    // The file itself does not exist, but ShowItems is still sent; '#' becomes %23 so it is not
    // read as a fragment.
    files.showFile(home / "Library/Safari/Bookmarks #1.plist");
    ASSERT_TRUE(testing::processEventsUntil([&] { return !fileManager.calls.empty(); }));
    const QDBusMessage& call = fileManager.calls.front();
    EXPECT_EQ(call.member(), "ShowItems");
    EXPECT_EQ(call.arguments().value(0).toStringList(),
              QStringList{QString::fromStdString(urlOf(home / "Library/Safari")) + "/Bookmarks%20%231.plist"});
    EXPECT_TRUE(launched.empty());
}

TEST_F(FileManagerOnABusTest, WhenNoFileManagerAnswersTheDefaultHandlerOpensTheFolder) {
    // No FileManager1 object is published, so the call fails from the event loop; that is why the
    // test waits until two commands are recorded.
    FileManager files(bus.connect(), recorder());
    files.showFolder(home / "Library/Safari");
    files.showFile(home / "Library/Safari/Bookmarks.plist");
    ASSERT_TRUE(testing::processEventsUntil([&] { return launched.size() == 2; }));
    EXPECT_EQ(launched, (std::vector<Command>{{"xdg-open", urlOf(home / "Library/Safari")},
                                              {"xdg-open", urlOf(home / "Library/Safari")}}));
}

}  // namespace
}  // namespace quendral
