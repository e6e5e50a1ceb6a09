/*
 * Tests InstalledBrowsers, which lists browsers from desktop entries in the XDG application
 * folders and opens addresses with an entry's Exec command or with xdg-open. The fixture points
 * the system data folders at a temporary root, creates every application folder, and writes
 * minimal entries into them. It passes a launcher that records each command and returns the
 * launches flag. Safari is listed first only when home/Library/Safari is a folder, the other
 * browsers come in catalogue order, and results are compared by catalogue id rather than by entry
 * file name. Nothing is cached between calls to installed().
 */
#include "platform/installed_browsers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/support/atomic_file.h"
#include "tests/support/common/temporary_folder.h"
#include "tests/support/platform/qt_application.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using Command = std::vector<std::string>;

class InstalledBrowsersTest : public ::testing::Test {
protected:
    InstalledBrowsersTest() {
        // Two system data folders; the loop creates every folder applicationFolders gives for
        // these paths, so entries can be written into any of them.
        paths.systemData = {folder / "usr/share", folder / "usr/local/share"};
        for (const fs::path& applications : DesktopEntryFile::applicationFolders(paths)) {
            fs::create_directories(applications);
        }
    }

    void writeEntry(const fs::path& applications, const std::string& id, const std::string& extra = "") {
        // A minimal usable entry: a Name, and an Exec whose %U field code takes the addresses;
        // extra lines go at the end of the group.
        std::ofstream(applications / (id + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=/usr/bin/" << id << " %U\n" << extra;
    }

    InstalledBrowsers browsers() {
        // TryExec programs are looked up only in folder/bin. The launcher returns launches, so a
        // test can make starting a browser fail.
        return InstalledBrowsers(paths, {folder / "bin"}, [this](const Command& command) {
            launched.push_back(command);
            return launches;
        });
    }

    std::vector<std::string> ids() {
        std::vector<std::string> found;
        // A fresh InstalledBrowsers for each call, so every call scans the folders again.
        for (const BrowserApp& app : browsers().installed()) found.push_back(app.id);
        return found;
    }

    testing::TemporaryFolder folder;
    UserPaths paths = UserPaths::underHome(folder / "home");
    fs::path system = folder / "usr/share/applications";
    fs::path local = folder / "home/.local/share/applications";
    std::vector<Command> launched;
    bool launches = true;
};

TEST_F(InstalledBrowsersTest, SafariThenTheInstalledBrowsersInCatalogueOrder) {
    // Nothing is installed yet, and home/Library/Safari does not exist, so not even Safari is
    // listed.
    EXPECT_TRUE(browsers().installed().empty());
    // Installed in the reverse of the catalogue's order, in several folders.
    writeEntry(folder / "usr/local/share/applications", "microsoft-edge-beta");
    writeEntry(local, "brave-browser");
    writeEntry(system, "google-chrome");
    writeEntry(system, "firefox");
    // google-chrome, brave-browser and microsoft-edge-beta become chrome, brave and edge-beta, in
    // that order whatever their folder or writing order; the firefox entry does not appear.
    EXPECT_EQ(ids(), (std::vector<std::string>{"chrome", "brave", "edge-beta"}));

    // With this folder present, Safari is listed before every other browser.
    fs::create_directories(folder / "home/Library/Safari");
    std::vector<BrowserApp> apps = browsers().installed();
    ASSERT_EQ(apps.size(), 4u);
    EXPECT_EQ(apps[0], BrowserApp::safari());
    EXPECT_EQ(apps[1], BrowserApp::of(*Browser::withID("chrome")));
    EXPECT_EQ(apps[1].name, "Google Chrome");
    EXPECT_EQ(apps[1].bundleIdentifier, "com.google.Chrome");
    // Nothing is kept between calls.
    EXPECT_EQ(browsers().installed(), apps);
    // Removing chrome's entry drops it at once, which shows that nothing was kept.
    fs::remove(system / "google-chrome.desktop");
    EXPECT_EQ(ids(), (std::vector<std::string>{"safari", "brave", "edge-beta"}));
}

TEST_F(InstalledBrowsersTest, SafariIsItselfOnly) {
    const BrowserApp& safari = BrowserApp::safari();
    EXPECT_EQ(safari.id, "safari");
    EXPECT_EQ(safari.name, "Safari");
    EXPECT_EQ(safari.bundleIdentifier, "com.apple.Safari");
    // Safari has no catalogue Browser behind it.
    EXPECT_FALSE(safari.browser);
    // Every call returns the same object.
    EXPECT_EQ(&BrowserApp::safari(), &safari);
    BrowserApp lookalike = safari;
    lookalike.name = "Safari 2";
    // Equality compares the name as well as the id.
    EXPECT_NE(lookalike, safari);
    // A regular file named Library means there is no Library/Safari folder, so Safari is not
    // listed.
    std::ofstream(folder / "home/Library") << "a file, not a folder";
    EXPECT_TRUE(ids().empty());
}

TEST_F(InstalledBrowsersTest, RowsThatResolveToOneEntryAppearOnce) {
    writeEntry(system, "google-chrome");
    // A symlinked alias resolves to the same entry, so Chrome appears only once.
    fs::create_symlink(system / "google-chrome.desktop", system / "google-chrome-beta.desktop");
    writeEntry(system, "chromium");
    writeEntry(system, "chromium-browser");  // the same row's second name
    // chromium and chromium-browser are two names of one catalogue row, so it is listed once.
    EXPECT_EQ(ids(), (std::vector<std::string>{"chrome", "chromium"}));
}

TEST_F(InstalledBrowsersTest, OnlyUsableEntriesCount) {
    writeEntry(local, "google-chrome", "Hidden=true\n");  // the user removed it: hides the system one
    writeEntry(system, "google-chrome");
    // TryExec names a program to be looked up in folder/bin, which does not exist yet.
    writeEntry(system, "brave-browser", "TryExec=brave-browser-stable\n");
    // An absolute TryExec path that does not exist makes the entry unusable.
    writeEntry(system, "microsoft-edge", "TryExec=/nonexistent/msedge\n");
    // Type=Link is not an application, even though it has an Exec.
    std::ofstream(system / "vivaldi-stable.desktop") << "[Desktop Entry]\nType=Link\nExec=vivaldi\nURL=https://a/\n";
    std::ofstream(system / "opera.desktop") << "[Desktop Entry]\nType=Application\nName=Opera\n";  // no Exec
    // Its TryExec program is made later without execute permission, and the entry still does not
    // count.
    writeEntry(system, "thorium-browser", "TryExec=thorium\n");
    // Every entry written so far is hidden or unusable.
    EXPECT_TRUE(ids().empty());

    fs::create_directories(folder / "bin");
    // Mode 0755 makes the program executable, so brave's TryExec now succeeds.
    files::writeAtomically(folder / "bin/brave-browser-stable", "#!/bin/sh\n", 0755);
    files::writeAtomically(folder / "bin/thorium", "not executable", 0644);
    EXPECT_EQ(ids(), (std::vector<std::string>{"brave"}));
    // Not in the search path, however it is named.
    EXPECT_FALSE(InstalledBrowsers(paths, {}, nullptr).desktopEntry(BrowserApp::of(*Browser::withID("brave"))));
}

TEST_F(InstalledBrowsersTest, AnAddressOpensAsOneArgumentOfTheBrowsersCommand) {
    std::ofstream(system / "google-chrome.desktop")
        << "[Desktop Entry]\nType=Application\nExec=/opt/google/chrome/google-chrome --new-window %U\n";
    // The address holds spaces, shell substitutions, backticks, a pipe and quotes, none of which
    // may be interpreted.
    const std::string url = "https://example.com/?q=a b&x=$(touch pwned);`id`|'y'\"z\"";
    browsers().open(BrowserApp::of(*Browser::withID("chrome")), url);
    // Exec is split into a program and its arguments, and %U becomes the address as a single
    // unchanged argument.
    EXPECT_EQ(launched, (std::vector<Command>{{"/opt/google/chrome/google-chrome", "--new-window", url}}));
}

TEST_F(InstalledBrowsersTest, WithoutItsBrowserAnAddressOpensWithTheDefaultHandler) {
    // Chrome has no entry yet, and Safari never has one here, so both go to xdg-open.
    browsers().open(BrowserApp::of(*Browser::withID("chrome")), "https://a/");
    browsers().open(BrowserApp::safari(), "https://b/");
    writeEntry(system, "google-chrome");
    launches = false;  // the browser's program does not start
    browsers().open(BrowserApp::of(*Browser::withID("chrome")), "https://c/");
    // After the browser's program fails to start, the same address goes to xdg-open.
    EXPECT_EQ(launched, (std::vector<Command>{{"xdg-open", "https://a/"},
                                              {"xdg-open", "https://b/"},
                                              {"/usr/bin/google-chrome", "https://c/"},
                                              {"xdg-open", "https://c/"}}));
}

TEST_F(InstalledBrowsersTest, TheStartedBrowserReceivesTheAddressUntouchedByAnyShell) {
    // No launcher is passed below, so the program really starts, and Qt events are processed while
    // waiting.
    testing::ensureQtApplication();
    fs::path received = folder / "received";
    // A stand-in browser that writes its one argument to a file.
    std::ofstream(system / "google-chrome.desktop")
        << "[Desktop Entry]\nType=Application\nExec="
        << DesktopEntryFile::execValue({"/bin/sh", "-c", "printf '%s' \"$1\" > \"$0\"", received.string()})
        << " %u\n";
    // The file that the address would create sits inside the temporary folder, so the check below
    // would see it if a shell ran the substitution.
    const std::string url = "https://example.com/?q=a b&x=$(touch " + (folder / "pwned").string() + ");`id`|'y'";
    InstalledBrowsers(paths, {}).open(BrowserApp::of(*Browser::withID("chrome")), url);
    ASSERT_TRUE(testing::processEventsUntil([&] {
        std::error_code error;
        // The error_code overload returns -1 while the file is missing, so this waits until the
        // whole address has been written.
        return fs::file_size(received, error) == url.size();
    }));
    EXPECT_EQ(files::readFile(received), url);
    EXPECT_FALSE(fs::exists(folder / "pwned"));
}

}  // namespace
}  // namespace quendral
