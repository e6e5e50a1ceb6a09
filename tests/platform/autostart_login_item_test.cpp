/*
 * Tests an autostart login item that keeps a desktop entry in the autostart folder below a config
 * folder, so the application starts at login with the bridge's start-at-login argument. Each test
 * builds an AutostartLoginItem on a fresh temporary folder and checks three things: the status it
 * reports (notRegistered, enabled, notFound), the entry's bytes, mode and links after a call, and
 * how failures are reported. Registering and unregistering report failures by throwing
 * LoginItemError. renewEarlierEntry instead returns an optional reason, which is nullopt when
 * there is nothing to report. The renewal tests build each entry as a file or as links into other
 * folders, then compare every byte and every folder's contents afterwards.
 */
#include "platform/autostart_login_item.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // The path holds a space, a percent sign and double quotes, so the Exec line must quote and
    // escape it for command() to give the same string back.
    fs::path application = "/opt/Quendral apps/100% \"real\"/Quendral";
    // The one path the item is expected to use for its entry, and that every test writes, links or
    // checks directly.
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
    // command() parses the Exec value back into arguments, so this holds whatever quoting the
    // writer chose for the odd characters in the path.
    EXPECT_EQ(written->command(),
              (std::vector<std::string>{application.string(), std::string(Bridge::launchedAtLoginArgument)}))
        << "a start at login is not the user's";
    // Masking with perms::all keeps only the permission bits, so the check is exactly 0644
    // whatever else status reports.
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
    // In each case's text, {exec} is the main group's command: the application
    // alone before, and with the start-at-login argument once renewed.
    const std::string alone = DesktopEntryFile::execValue({application.string()});
    const std::string withArgument =
        DesktopEntryFile::execValue({application.string(), std::string(Bridge::launchedAtLoginArgument)});
    // The {exec} placeholder is filled in later, once with the bare command to build the file and
    // once with the expected result to compare against.
    const std::string earlier = "[Desktop Entry]\nType=Application\nName=Quendral\nExec={exec}\n";
    // Where the entry is: the file itself, or a symbolic link into a dotfiles
    // folder (absolute, relative, or a chain of both).
    enum class Place { file, link, relativeLink, chainOfLinks };
    struct Case {
        std::string name;
        std::string text;
        Place place;
        fs::perms mode;
        bool renewed;
    };
    // Renewal is expected only where the main group's Exec is exactly the bare application and the
    // entry is not turned off. Turned-off entries, other commands, extra arguments and an entry
    // already holding the argument must stay byte for byte as they were.
    const std::vector<Case> cases = {
        {"written by an earlier version", earlier + "X-GNOME-Autostart-enabled=true\n", Place::file, fs::perms(0644),
         true},
        {"keys the user added", earlier + "Comment=\nX-GNOME-Autostart-Delay=30\n", Place::file, fs::perms(0644), true},
        {"comments, blank lines, spaces around the '=' and another group",
         "# Start Quendral\n\n[Desktop Entry]\nName=Quendral\n# the command\nExec = {exec} \n\nTerminal=false\n"
         "[Desktop Action Other]\nExec=" + alone + "\n",
         Place::file, fs::perms(0644), true},
        {"line ends with a return", "[Desktop Entry]\r\nType=Application\r\nExec={exec}\r\nName=Quendral\r\n",
         Place::file, fs::perms(0644), true},
        {"no line end at the end", "[Desktop Entry]\nType=Application\nExec={exec}", Place::file, fs::perms(0644),
         true},
        {"private to the user", earlier, Place::file, fs::perms(0600), true},
        {"a link into a dotfiles folder", earlier + "Comment=\n", Place::link, fs::perms(0644), true},
        {"a relative link", earlier, Place::relativeLink, fs::perms(0600), true},
        {"a chain of links", earlier, Place::chainOfLinks, fs::perms(0644), true},
        {"turned off by the user", earlier + "Hidden=true\n", Place::file, fs::perms(0644), false},
        {"turned off in GNOME", earlier + "X-GNOME-Autostart-enabled=false\n", Place::file, fs::perms(0644), false},
        {"turned off behind a link", earlier + "Hidden=true\n", Place::link, fs::perms(0600), false},
        {"other arguments", "[Desktop Entry]\nType=Application\nExec={exec} --verbose\n", Place::file, fs::perms(0644),
         false},
        {"another command", "[Desktop Entry]\nType=Application\nExec=/usr/bin/env Quendral\n", Place::file,
         fs::perms(0644), false},
        {"written by this version", AutostartLoginItem::entryText(application), Place::file, fs::perms(0644), false},
    };
    // Only the first {exec} is replaced (6 is its length). In the case with another group, that
    // group's Exec is spliced in directly, so it must keep the bare command.
    const auto replaced = [](std::string text, const std::string& exec) {
        if (std::size_t at = text.find("{exec}"); at != std::string::npos) text.replace(at, 6, exec);
        return text;
    };
    const auto contents = [](const fs::path& file) {
        // Read in binary so that carriage returns and a missing final line end survive into the
        // comparison.
        std::ifstream stream(file, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    };
    const fs::path dotfiles = config / "dotfiles";
    const fs::path links = config / "links";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from empty folders, so links, files or leftovers from the previous
        // case cannot count here.
        for (const fs::path& folder : {entry.parent_path(), dotfiles, links}) {
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
        // What the user keeps, and the links that lead to it.
        const fs::path target = c.place == Place::file ? entry : dotfiles / "quendral.desktop";
        std::vector<std::pair<fs::path, fs::path>> chain;  // link, what it names
        if (c.place == Place::link) chain = {{entry, target}};
        // A relative link resolves from the folder holding the link, so from autostart this names
        // config/dotfiles/quendral.desktop.
        if (c.place == Place::relativeLink) chain = {{entry, "../dotfiles/quendral.desktop"}};
        if (c.place == Place::chainOfLinks) {
            // An absolute link leads to a second link in links, whose relative target resolves
            // from links to the same dotfiles file.
            chain = {{entry, links / "step.desktop"}, {links / "step.desktop", "../dotfiles/quendral.desktop"}};
        }
        // Every case starts as an earlier version would have left it, with the bare command in
        // place of the placeholder.
        std::ofstream(target, std::ios::binary) << replaced(c.text, alone);
        // The mode is set after writing so that the later check proves renewal keeps it, for
        // example 0600 stays 0600.
        fs::permissions(target, c.mode);
        // create_symlink takes what the link names first and the link's own path second.
        for (const auto& [link, named] : chain) fs::create_symlink(named, link);

        // A fresh item is used, and nullopt is expected both when the entry is renewed and when it
        // is rightly left alone.
        EXPECT_EQ(AutostartLoginItem(config.path(), application).renewEarlierEntry(), std::nullopt);

        for (const auto& [link, named] : chain) {
            std::error_code noLink;
            // The error_code overload gives an empty path instead of throwing, so a link replaced
            // by a regular file fails this comparison.
            EXPECT_EQ(fs::read_symlink(link, noLink), named) << link << " is no longer the link it was";
        }
        // Only the placeholder's spot may change, and only in renewed cases. Comments, user keys,
        // other groups, spaces around '=' and line ends must all come back unchanged.
        EXPECT_EQ(contents(target), replaced(c.text, c.renewed ? withArgument : alone));
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, c.mode);
        for (const fs::path& folder : {entry.parent_path(), dotfiles, links}) {
            // Each folder must hold exactly the links placed in it plus the target if it lives
            // there, so no temporary or backup file is left. For a chain of links, autostart,
            // links and dotfiles each hold one entry. The bool adds 0 or 1.
            EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()),
                      std::ranges::count(chain, folder, [](const auto& step) { return step.first.parent_path(); }) +
                          (target.parent_path() == folder))
                << "nothing else in " << folder;
        }
        if (c.renewed) {
            // Status is read through the same links, so a renewed entry behind a chain counts as
            // enabled.
            EXPECT_EQ(AutostartLoginItem(config.path(), application).status(), Status::enabled);
        }
    }
    // The last case leaves a plain file at the entry, so removing it leaves no entry at all.
    fs::remove(entry);
    AutostartLoginItem(config.path(), application).renewEarlierEntry();
    EXPECT_FALSE(fs::exists(entry)) << "no entry, none made";
    // A dangling link must not lead renewal to create the file it names.
    fs::create_symlink(dotfiles / "missing.desktop", entry);
    AutostartLoginItem(config.path(), application).renewEarlierEntry();
    EXPECT_FALSE(fs::exists(dotfiles / "missing.desktop")) << "a link to nothing, nothing made";
}

TEST_F(AutostartLoginItemTest, AnEntryThatCannotBeRenewedIsLeftAsItIsAndSaysWhy) {
    const std::string earlier =
        "[Desktop Entry]\nType=Application\nExec=" + DesktopEntryFile::execValue({application.string()}) + "\n";
    const fs::path dotfiles = config / "dotfiles";
    const fs::path target = dotfiles / "quendral.desktop";
    struct Case {
        std::string name;
        // Each make builds one kind of unusable entry after the folders were emptied and
        // recreated.
        std::function<void()> make;  // the entry, in place of the one written by an earlier version
        std::string why;
    };
    const std::vector<Case> cases = {
        {"a link to nothing", [&] { fs::create_symlink(target, entry); },
         "it links to " + target.string() + ", which does not exist"},
        {"a loop of links", [&] { fs::create_symlink(entry.filename(), entry); }, "Too many levels of symbolic links"},
        {"a folder", [&] { fs::create_directory(entry); }, "it is not a regular file"},
        {"a FIFO", [&] { ::mkfifo(entry.c_str(), 0644); }, "it is not a regular file"},
        {"larger than any entry",
         [&] { std::ofstream(entry) << earlier << std::string(DesktopEntryFile::largestFile, '#'); }, "File too large"},
        {"behind a link into a folder that cannot be written",
         [&] {
             std::ofstream(target) << earlier;
             fs::create_symlink(target, entry);
             // The real file is written before its folder is made read-only. Renewal behind the
             // link is then expected to fail with Permission denied.
             fs::permissions(dotfiles, fs::perms(0555));
         },
         "Permission denied"},
    };
    // Read by another user where the test runs as root: the folders open to all.
    fs::permissions(config.path(), fs::perms(0755));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const fs::path& folder : {entry.parent_path(), dotfiles}) {
            // The previous case may have left dotfiles at 0555, and remove_all could not empty it
            // without write permission.
            if (fs::exists(folder)) fs::permissions(folder, fs::perms(0755));
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
        c.make();
        std::optional<std::string> why;
        {
            // Root writes past permissions; a user's file system rights do not.
            const auto user = static_cast<uid_t>(::setfsuid(::geteuid() == 0 ? 65534 : ::geteuid()));
            why = AutostartLoginItem(config.path(), application).renewEarlierEntry();
            ::setfsuid(user);
        }
        EXPECT_EQ(why, c.why);
    }
    // Undoes the last case's read-only folder so the temporary folder can be removed afterwards.
    fs::permissions(dotfiles, fs::perms(0755));
    fs::remove_all(entry.parent_path());
    // With no autostart folder at all there is nothing to renew and nothing to report.
    EXPECT_EQ(AutostartLoginItem(config.path(), application).renewEarlierEntry(), std::nullopt) << "no entry";
}

TEST_F(AutostartLoginItemTest, AnEntryTurnedOffByTheUserIsNotRegisteredUntilRegisteredAgain) {
    AutostartLoginItem item(config.path(), application);
    fs::create_directories(entry.parent_path());
    // Both ways of turning an entry off are tried. The Exec here does not name the application,
    // yet registering must still lead to enabled.
    for (const char* line : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        // Truncating replaces the previous iteration's entry, which registerItem had rewritten.
        std::ofstream(entry, std::ios::trunc) << "[Desktop Entry]\nType=Application\nExec=x\n" << line << "\n";
        EXPECT_EQ(item.status(), Status::notRegistered) << line;
        item.registerItem();
        EXPECT_EQ(item.status(), Status::enabled) << line;
    }
}

TEST_F(AutostartLoginItemTest, WithoutAKnownApplicationTheItemIsNotFoundAndCannotBeRegistered) {
    // With no application path, the status is notFound, and registering throws before anything is
    // written.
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
        // The message names the entry, so the user can find it.
        EXPECT_NE(std::string(error.what()).find(entry.string()), std::string::npos) << error.what();
    }
    EXPECT_EQ(item.status(), Status::notRegistered);
    // With a file in place of the folder no entry can exist, and unregistering must not throw.
    item.unregisterItem();  // nothing can be there

    // A non-empty folder where the entry should be cannot be removed.
    fs::remove(config / "autostart");
    // A folder, even one with content, at the entry's path is not reported as registered, and
    // removing it fails.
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
