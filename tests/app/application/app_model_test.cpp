// The application model on fakes: start-up, its settings, Safari's status
// and the permission poll, native hosts, the timers and triggers, quitting.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <system_error>
#include <variant>

#include <sys/resource.h>
#include <sys/stat.h>

#include "app/application/app_model.h"
#include "core/bridge/native_host_installer.h"
#include "core/model/bridge.h"
#include "core/model/browser.h"
#include "core/model/safari_bookmarks_reader.h"
#include "core/running/sync_history_store.h"
#include "core/support/aside_file.h"
#include "core/support/atomic_file.h"
#include "tests/support/application/app_model_testbed.h"
#include "tests/support/platform/qt_application.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AppModelTestbed;
using SafariStatus = AppModel::SafariStatus;
using HostInstallStatus = AppModel::HostInstallStatus;
using InstallKind = NativeHostInstallError::Kind;

// Wraps the given bookmarks in one root folder with id "bar" and title "Favorites", so two trees
// made here differ only in what is passed in and compare equal when that is equal.
SafariBookmarks safariTree(std::vector<BookmarkNode> bar) {
    return SafariBookmarks(BookmarkNode::folder("bar", "Favorites", std::move(bar)));
}

// A single bookmark at depth 1; the test of Safari's status expects its stats to be logged as
// "bookmarks: 1, folders: 0, maxDepth: 1".
SafariBookmarks smallTree() {
    return safariTree({BookmarkNode::bookmark("1", "News", "https://news.example/")});
}

// Begins with the same bookmark as smallTree and adds a folder holding one more, so a read that
// goes from smallTree to otherTree counts as a change of content.
SafariBookmarks otherTree() {
    return safariTree({BookmarkNode::bookmark("1", "News", "https://news.example/"),
                       BookmarkNode::folder("2", "Work",
                                            {BookmarkNode::bookmark("3", "Docs", "https://docs.example/")})});
}

// One outcome of a read of Safari's bookmarks.
using SafariRead = std::variant<SafariBookmarks, SafariBookmarksError>;

// Reads that give the outcomes in turn; the last one stays.
std::function<SafariBookmarks()> readsInTurn(std::vector<SafariRead> reads) {
    // The outcomes and the position are held through shared pointers, so every copy of the
    // returned function (std::function copies its target) advances one common queue.
    auto queue = std::make_shared<std::vector<SafariRead>>(std::move(reads));
    auto next = std::make_shared<std::size_t>(0);
    return [queue, next]() -> SafariBookmarks {
        // std::min clamps the index to the last outcome: with three outcomes, the fourth, fifth
        // and later calls all repeat the third. The list must hold at least one outcome, as size()
        // - 1 is the last index only then.
        const SafariRead& read = (*queue)[std::min(*next, queue->size() - 1)];
        ++*next;
        // An error outcome is thrown rather than returned, so the model sees it as a failed read
        // of Safari's file.
        if (const auto* error = std::get_if<SafariBookmarksError>(&read)) throw *error;
        return std::get<SafariBookmarks>(read);
    };
}

// Each test gets one AppModelTestbed; tests that need several fresh models in a loop build their
// own local testbeds instead.
class AppModelTest : public ::testing::Test {
protected:
    // Makes sure a Qt application exists before the test body runs, since the model, its signals
    // and the event processing in settle() need one.
    AppModelTest() { testing::ensureQtApplication(); }

    // Starts the model and then settles the testbed, so work posted to later tasks (the setup
    // window, notifications, wake requests) has run before the test looks. Tests that inspect the
    // state right after the constructor call bed.start() directly.
    AppModel& start() {
        AppModel& model = bed.start();
        bed.settle();
        return model;
    }

    // Where the quit marker lives under the testbed's paths: quit writes it empty and the next
    // start-up removes it.
    fs::path marker() const { return Bridge::quitMarkerURL(bed.bed.paths); }

    // Counts exact matches only, so a test can show that a status line was logged once and not on
    // every repeat.
    std::size_t count(const std::vector<std::string>& lines, const std::string& line) const {
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
    }

    AppModelTestbed bed;
};

// Start-up

TEST_F(AppModelTest, StartUpRunsInItsOrderAndOpensSetupAfterTheConstructor) {
    // The marker is written before start-up so the test can show it is gone by the time the first
    // native host manifest is installed.
    files::createDirectories(marker().parent_path());
    files::writeAtomically(marker(), "");
    bool observedBeforeSafari = false;
    bool periodicBeforeSafari = false;
    // Probes what is already in place at the first read of Safari: the wake and launch observers
    // and one continuous 15-minute timer. It then fails as a missing file, which gives the first
    // status line below.
    bed.readSafari = [&]() -> SafariBookmarks {
        observedBeforeSafari = bed.wake.isObserved() && bed.launches.isObserved();
        periodicBeforeSafari = bed.bed.clock.waiting(ClockKind::continuous) == std::vector<Clock::Duration>{15min};
        throw SafariBookmarksError::fileNotFound();
    };
    bool markerGoneForHub = false;
    // Records whether the marker was removed before this first install, then fails with
    // browserNotFound, which gives the "Native host: browserNotFound" line.
    bed.installManifest = [&](const NativeHostManifest&, const fs::path&) -> bool {
        markerGoneForHub = !fs::exists(marker());
        throw NativeHostInstallError(InstallKind::browserNotFound);
    };

    // Not settled: the checks up to the settle below see the state right after the constructor
    // returns.
    AppModel& model = bed.start();

    // At least five steps, so the first four can be compared exactly and the fifth read; it is the
    // first manifest install, whose folder follows the "manifest " prefix.
    ASSERT_GE(bed.trace.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(bed.trace.begin(), bed.trace.begin() + 4),
              (std::vector<std::string>{"updater", "notifier", "hub server", "safari read"}));
    EXPECT_TRUE(bed.trace[4].starts_with("manifest "));
    EXPECT_TRUE(markerGoneForHub);
    EXPECT_FALSE(fs::exists(marker()));
    EXPECT_TRUE(observedBeforeSafari);
    EXPECT_TRUE(periodicBeforeSafari);
    EXPECT_EQ(bed.bed.server->socket, Bridge::socketURL(bed.bed.paths));
    // Checking and pending are set without a line; each outcome is logged.
    EXPECT_EQ(bed.statusLines(), (std::vector<std::string>{"Safari: failed(\"Safari's bookmarks file is missing\")",
                                                          "Native host: browserNotFound"}));
    // Start-up asks for one sync, named "refresh"; nothing else has been requested yet.
    EXPECT_EQ(bed.requests(), std::vector<std::string>{"refresh"});
    EXPECT_TRUE(bed.windows.shown.empty()) << "the setup window waits for the constructor to return";
    // Nothing stored under the interval's key, so the default of 15 minutes is read, matching the
    // timer probed at the first read.
    EXPECT_EQ(model.checkInterval(), 15);

    // The setup window comes from a task posted by the constructor, so it only appears once the
    // testbed settles.
    bed.settle();
    EXPECT_EQ(bed.windows.shown, std::vector<std::string>{"setup"});
}

TEST_F(AppModelTest, SetupDoneOpensNoWindow) {
    // With setup marked done, start-up opens no window but still asks for its refresh.
    bed.defaults().setBoolean(AppModel::setupDoneKey, true);
    start();
    EXPECT_TRUE(bed.windows.shown.empty());
    EXPECT_EQ(bed.requests(), std::vector<std::string>{"refresh"});
}

TEST_F(AppModelTest, ServerFailureDoesNotStopStartUp) {
    // The fake server fails to start with this text; the model keeps the text as the bridge's
    // error and carries on with the rest of start-up.
    bed.bed.startError = "Address already in use";
    bed.bed.defaults->setBoolean(AppModel::setupDoneKey, true);
    // The fake server made by the testbed takes the error from the hub's testbed.
    AppModel& model = start();
    EXPECT_EQ(model.hub().bridgeError(), "Address already in use");
    EXPECT_EQ(bed.requests(), std::vector<std::string>{"refresh"});
}

// Runs on a real settings file. After start-up the file is replaced by JSON with a trailing comma,
// which does not parse, so the next change goes through save's unparsable branch: the bytes are
// kept aside, the held settings are written in their place, and the model is told through
// onUnreadable.
TEST_F(AppModelTest, SettingsThatStopReadingWhileRunningAreKeptAsideLoggedAndWrittenAnew) {
    const fs::path file = bed.bed.folder / "defaults.json";
    bed.bed.defaults = std::make_unique<UserDefaults>(file);
    bed.bed.defaults->setBoolean(AppModel::setupDoneKey, true);
    AppModel& model = start();
    const std::string damaged = R"({"setupDone": true,})";
    files::writeAtomically(file, damaged);
    model.setCheckInterval(30);

    // The expected line names the place aside between this prefix and the first ';', which the
    // test cuts out to read the kept bytes back.
    const std::string prefix = "Settings: the file could not be read and was kept as ";
    const std::vector<std::string> lines = bed.statusLines();
    auto logged = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.starts_with(prefix) && line.ends_with("; writing the settings in use instead");
    });
    ASSERT_NE(logged, lines.end());
    const fs::path aside = logged->substr(prefix.size(), logged->find(';') - prefix.size());
    EXPECT_EQ(files::readFile(aside), damaged);
    // A fresh reader of the file sees both the value set before the damage (held in memory) and
    // the new interval, so nothing the model knew was lost.
    UserDefaults reread(file);
    EXPECT_EQ(reread.boolean(AppModel::setupDoneKey), true);
    EXPECT_EQ(reread.integer(AppModel::checkIntervalKey), 30);
}

// Here the file is broken before the settings are opened: a comma is missing after the array, so
// parsing fails and the constructor sets the file aside, stamped with the fake clock's wall time.
TEST_F(AppModelTest, UnreadableSettingsAreKeptAsideLoggedAndStartFromDefaults) {
    const fs::path file = bed.bed.folder / "defaults.json";
    const std::string damaged = R"({"setupDone": true, "syncTargets": ["tgt"] "checkIntervalMinutes": 60})";
    // The testbed's own settings object is dropped first, so only the one made below on this file
    // is in use.
    bed.bed.defaults.reset();
    files::writeAtomically(file, damaged);
    bed.bed.defaults = std::make_unique<UserDefaults>(file, bed.bed.clock.wallTime());
    AppModel& model = start();
    // Computed with the same wall time as the constructor's stamp, so it names the exact place the
    // broken bytes went.
    const fs::path aside = files::asidePath(file, bed.bed.clock.wallTime());
    ASSERT_FALSE(bed.statusLines().empty());
    EXPECT_EQ(bed.statusLines().front(),
              "Settings: the file could not be read and was kept as " + aside.string() + "; starting from defaults");
    EXPECT_EQ(files::readFile(aside), damaged);
    // None of the broken file's values are taken: the interval is the default, no targets are set,
    // and since setupDone is lost too the setup window opens.
    EXPECT_EQ(model.checkInterval(), AppModel::defaultCheckInterval);
    EXPECT_TRUE(model.sync().targets().empty());
    EXPECT_EQ(bed.windows.shown, std::vector<std::string>{"setup"});
}

// Writes past no byte while it lives, as on a full disk (the signal that would
// end the process is ignored meanwhile).
class NoRoom {
public:
    // Lowers the soft limit on file size to 0, so any write that would grow a file fails with
    // EFBIG; SIGXFSZ, whose default action ends the process, is ignored while the limit holds.
    NoRoom() {
        ::getrlimit(RLIMIT_FSIZE, &savedLimit_);
        // Only the current (soft) limit is lowered; the hard limit stays, which lets the
        // destructor raise the soft limit back.
        rlimit none = savedLimit_;
        none.rlim_cur = 0;
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &savedAction_);
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    // The limit is restored before the signal's action: the other way round, a write in between
    // would meet a zero limit with SIGXFSZ no longer ignored and end the process.
    ~NoRoom() {
        ::setrlimit(RLIMIT_FSIZE, &savedLimit_);
        ::sigaction(SIGXFSZ, &savedAction_, nullptr);
    }
    NoRoom(const NoRoom&) = delete;
    NoRoom& operator=(const NoRoom&) = delete;

private:
    // The limit and signal action in force before this object, put back by the destructor.
    rlimit savedLimit_{};
    struct sigaction savedAction_ {};
};

// Each case breaks the settings file a different way, before start-up or while running, and
// expects exactly one log line naming the file, holding what failed and what follows, even where
// two changes meet the same failure.
TEST_F(AppModelTest, SettingsThatCannotBeReadOrWrittenAreLoggedWithTheFileAndTheErrorOncePerCause) {
    const std::string damaged = R"({"setupDone": true,})";
    // Two changes that each need a write: the second fails for the same cause as the first, and
    // UserDefaults tells a cause only once until a write succeeds, so one line is expected.
    const auto twoChanges = [](AppModel& model) {
        model.setCheckInterval(30);
        model.setCheckInterval(60);
    };
    struct Case {
        std::string name;
        std::function<void(const fs::path& file, Date opened)> beforeStart;
        std::function<void(const fs::path& file, AppModel&)> meanwhile;
        std::string failed;  // the line, after the file: what failed, and why
        std::string then;    // the line, after that
    };
    // Builds the text the model is expected to log: the failed step, then the error's message in
    // parentheses, as std::error_code gives it for that errno value.
    const auto because = [](const std::string& what, std::errc error) {
        return what + " (" + std::make_error_code(error).message() + ")";
    };
    const std::vector<Case> cases = {
        {"unread at start",
         [](const fs::path& file, Date) {
             fs::create_directories(file.parent_path());
             // A link named as the file and pointing at its own name: following it fails with too
             // many levels of links, so the file is unread, the settings start empty and writing
             // is turned off for the run.
             fs::create_symlink(file.filename(), file);
         },
         [](const fs::path&, AppModel&) {},
         because("could not be read", std::errc::too_many_symbolic_link_levels),
         "starting from defaults, changes are not saved"},
        {"a folder in its place at start",
         [](const fs::path& file, Date) { fs::create_directories(file); },
         [](const fs::path&, AppModel&) {},
         "is not a regular file",
         "starting from defaults, changes are not saved"},
        {"neither parsed nor set aside at start",
         [&](const fs::path& file, Date opened) {
             files::writeAtomically(file, damaged);
             // The broken file cannot be set aside because a non-empty folder already occupies the
             // place aside, so the move fails with "is a directory"; the file is left as it is and
             // the next change tries again.
             fs::create_directories(files::asidePath(file, opened) / "taken");
         },
         [](const fs::path&, AppModel&) {},
         because("does not parse and could not be set aside", std::errc::is_a_directory),
         "starting from defaults, changes are not saved yet"},
        {"a FIFO in its place while running",
         [](const fs::path&, Date) {},
         [&](const fs::path& file, AppModel& model) {
             // A FIFO replaces the file after start-up, so the next save reads something that is
             // no regular file; both changes report the same cause and only the first is logged.
             fs::remove(file);
             ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
             twoChanges(model);
         },
         "is not a regular file",
         "changes are not saved yet"},
        {"unwritten while running",
         [](const fs::path&, Date) {},
         [&](const fs::path&, AppModel& model) {
             // While NoRoom lives, the atomic write of the settings fails with EFBIG; both changes
             // fail alike, so one "could not be written" line is expected.
             NoRoom noRoom;
             twoChanges(model);
         },
         because("could not be written", std::errc::file_too_large),
         "changes are not saved yet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppModelTestbed local;
        const fs::path file = local.bed.folder / "defaults.json";
        // The testbed's own settings are dropped before the case prepares the file, so nothing
        // writes it in between.
        local.bed.defaults.reset();
        c.beforeStart(file, local.bed.clock.wallTime());
        // Opened with the same wall time the case was given, so the place aside the case blocked
        // is the one the constructor tries.
        local.bed.defaults = std::make_unique<UserDefaults>(file, local.bed.clock.wallTime());
        AppModel& model = local.start();
        local.settle();
        c.meanwhile(file, model);

        // Only lines naming this file are kept; other settings lines do not count toward the one
        // expected.
        const std::string named = "Settings: " + file.string() + " ";
        std::vector<std::string> logged;
        for (const std::string& line : local.statusLines()) {
            if (line.starts_with(named)) logged.push_back(line);
        }
        EXPECT_EQ(logged, std::vector<std::string>{named + c.failed + "; " + c.then});
    }
}

// One stored interval value and the interval the model is expected to read from it.
struct IntervalCase {
    std::string name;
    std::function<void(UserDefaults&)> store;
    int expected;
};

TEST_F(AppModelTest, StoredIntervalsOutsideTheOfferedOnesReadAsFifteenAndStay) {
    std::vector<IntervalCase> cases{
        {"absent", [](UserDefaults&) {}, 15},
        {"ten", [](UserDefaults& d) { d.setInteger(AppModel::checkIntervalKey, 10); }, 15},
        {"sixty", [](UserDefaults& d) { d.setInteger(AppModel::checkIntervalKey, 60); }, 60},
        {"five", [](UserDefaults& d) { d.setInteger(AppModel::checkIntervalKey, 5); }, 5},
        {"thirty as text", [](UserDefaults& d) { d.setString(AppModel::checkIntervalKey, "30"); }, 15},
        {"thirty as a fraction", [](UserDefaults& d) { d.setNumber(AppModel::checkIntervalKey, 30.5); }, 15},
        {"zero", [](UserDefaults& d) { d.setInteger(AppModel::checkIntervalKey, 0); }, 15},
    };
    for (const IntervalCase& c : cases) {
        SCOPED_TRACE(c.name);
        AppModelTestbed local;
        c.store(local.defaults());
        // Taken before start-up, so the comparisons below show the model wrote nothing under the
        // key while reading it.
        std::optional<std::int64_t> before = local.defaults().integer(AppModel::checkIntervalKey);
        bool wasStored = local.defaults().contains(AppModel::checkIntervalKey);
        AppModel& model = local.start();
        EXPECT_EQ(model.checkInterval(), c.expected);
        EXPECT_EQ(local.defaults().integer(AppModel::checkIntervalKey), before) << "the stored value stays";
        EXPECT_EQ(local.defaults().contains(AppModel::checkIntervalKey), wasStored);
        // The continuous timer waits exactly the interval read, e.g. 15 minutes for the stored 10.
        EXPECT_EQ(local.bed.clock.waiting(ClockKind::continuous),
                  std::vector<Clock::Duration>{std::chrono::minutes(c.expected)});
    }
}

// Only a list of strings counts: a plain string reads as nothing, like an absent key, while an
// empty list reads as an empty choice, which is not the same as none. Each bed.start() makes a
// model that reads the settings as they are then.
TEST_F(AppModelTest, ChosenBrowsersAreReadAsAListOfStringsOnly) {
    {
        AppModel& model = start();
        EXPECT_EQ(model.chosenBrowsers(), std::nullopt);
    }
    bed.defaults().setString(AppModel::chosenBrowsersKey, "chrome");
    EXPECT_EQ(bed.start().chosenBrowsers(), std::nullopt);
    bed.defaults().setStringList(AppModel::chosenBrowsersKey, {});
    EXPECT_EQ(bed.start().chosenBrowsers(), std::vector<std::string>{});
    bed.defaults().setStringList(AppModel::chosenBrowsersKey, {"chrome", "safari"});
    EXPECT_EQ(bed.start().chosenBrowsers(), (std::vector<std::string>{"chrome", "safari"}));
}

TEST_F(AppModelTest, ChosenBrowsersAreStoredOnEveryAssignmentButSignalledOnChangeOnly) {
    bed.defaults().setStringList(AppModel::chosenBrowsersKey, {"chrome"});
    AppModel& model = start();
    int changes = 0;
    QObject::connect(&model, &AppModel::chosenBrowsersChanged, [&] { ++changes; });

    // Someone else wrote the key: an equal assignment writes the model's list again.
    bed.defaults().setStringList(AppModel::chosenBrowsersKey, {"brave"});
    model.setChosenBrowsers(std::vector<std::string>{"chrome"});
    EXPECT_EQ(bed.defaults().stringList(AppModel::chosenBrowsersKey), std::vector<std::string>{"chrome"});
    EXPECT_EQ(changes, 0);

    model.setChosenBrowsers(std::vector<std::string>{"chrome", "brave"});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(bed.defaults().stringList(AppModel::chosenBrowsersKey),
              (std::vector<std::string>{"chrome", "brave"}));

    // No choice removes the key from the settings altogether and counts as a change.
    model.setChosenBrowsers(std::nullopt);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(bed.defaults().contains(AppModel::chosenBrowsersKey));
}

TEST_F(AppModelTest, PreparingTheSettingsSelectsTheTabAndCountsEveryOpening) {
    AppModel& model = start();
    EXPECT_EQ(model.settingsTab(), SettingsTab::general);
    EXPECT_EQ(model.settingsOpenings(), 0);
    int tabChanges = 0;
    QObject::connect(&model, &AppModel::settingsTabChanged, [&] { ++tabChanges; });
    // Choosing the same tab twice signals once; no tab keeps the selected one, and every call
    // counts as an opening, giving 3.
    model.prepareSettings(SettingsTab::browsers);
    model.prepareSettings(SettingsTab::browsers);
    model.prepareSettings(std::nullopt);
    EXPECT_EQ(model.settingsTab(), SettingsTab::browsers);
    EXPECT_EQ(tabChanges, 1);
    EXPECT_EQ(model.settingsOpenings(), 3);
}

// Callbacks

TEST_F(AppModelTest, OnlyTheReferenceOrATargetConnectingRequestsASync) {
    bed.defaults().setString(SyncCoordinator::referenceKey, "profile:ref");
    bed.defaults().setStringList(SyncCoordinator::targetsKey, {"tgt"});
    bed.defaults().setBoolean(AppModel::setupDoneKey, true);
    start();

    // Only connections naming the reference ("ref", from "profile:ref") or a target ("tgt") ask
    // for a sync; the stranger asks for nothing.
    bed.bed.hello("c1", "stranger");
    bed.bed.hello("c2", "ref");
    bed.bed.hello("c3", "tgt");
    EXPECT_EQ(bed.requests(), (std::vector<std::string>{"refresh", "profile connected", "profile connected"}));
}

TEST_F(AppModelTest, TheHubsChangeAndDuplicateCallbacksReachTheCoordinator) {
    bed.defaults().setString(SyncCoordinator::referenceKey, "profile:ref");
    bed.defaults().setStringList(SyncCoordinator::targetsKey, {"tgt"});
    bed.defaults().setBoolean(AppModel::setupDoneKey, true);
    AppModel& model = start();
    bed.bed.hello("c1", "ref");
    bed.bed.receive("c1", {{"type", "changed"}});
    EXPECT_EQ(bed.requests().back(), "reference profile changed");

    // The same target connects twice: the test expects it to be taken out of the targets and a
    // duplicate notice to be set.
    bed.bed.hello("c2", "tgt");
    bed.bed.hello("c3", "tgt");
    EXPECT_TRUE(model.sync().targets().empty()) << "a duplicated target leaves the targets";
    EXPECT_TRUE(model.sync().duplicateNotice());
}

TEST_F(AppModelTest, NotificationsReplaceEachOtherAndOpenTheSyncLog) {
    AppModel& model = start();
    // Both notifications go under the one identifier "status", so the later replaces the earlier
    // and shown("status") holds the second's title.
    model.sync().notify("key-1", "Work is waiting", "Confirm the first sync");
    model.sync().notify("key-2", "Work failed", "The extension is out of date");
    EXPECT_TRUE(bed.notifier->posts.empty()) << "posted from a later task";
    bed.settle();
    ASSERT_EQ(bed.notifier->posts.size(), 2u);
    EXPECT_EQ(bed.notifier->posts[0].identifier, "status");
    EXPECT_EQ(bed.notifier->shown("status")->title, "Work failed");

    // Clicking the notification opens the sync history window.
    bed.notifier->click();
    EXPECT_EQ(bed.windows.shown.back(), "history");
}

TEST_F(AppModelTest, TheSafariLoaderReadsAfreshAndGivesNothingWhenUnreadable) {
    // Start-up takes smallTree, the first explicit load gets otherTree, and the next one is
    // refused; the refusal gives nothing but the last good tree is kept.
    bed.readSafari = readsInTurn({smallTree(), otherTree(), SafariBookmarksError::permissionDenied()});
    AppModel& model = start();
    EXPECT_EQ(model.sync().loadSafari(), otherTree());
    EXPECT_EQ(model.safari(), SafariStatus::loaded(otherTree().stats()));
    EXPECT_EQ(model.sync().loadSafari(), std::nullopt);
    EXPECT_EQ(model.safari(), SafariStatus::needsFullDiskAccess());
    EXPECT_EQ(model.lastSafari(), otherTree());
}

// Safari's status

TEST_F(AppModelTest, SafariStatusIsLoggedOnlyWhenItChanges) {
    // Six outcomes: one at start-up and five reloads. A repeated outcome is not logged again,
    // while two formats with different details are distinct; the signal counts 3 because it was
    // connected after start-up, and the first reload repeats start-up's failure.
    bed.readSafari = readsInTurn({SafariBookmarksError::fileNotFound(), SafariBookmarksError::fileNotFound(),
                                  SafariBookmarksError::unrecognizedFormat("no root dictionary"),
                                  SafariBookmarksError::unrecognizedFormat("a loop"), smallTree(), smallTree()});
    AppModel& model = start();
    int changes = 0;
    QObject::connect(&model, &AppModel::safariChanged, [&] { ++changes; });
    for (int read = 0; read < 5; ++read) model.reloadSafari();

    std::vector<std::string> safariLines;
    for (const std::string& line : bed.statusLines()) {
        if (line.starts_with("Safari: ")) safariLines.push_back(line);
    }
    EXPECT_EQ(safariLines,
              (std::vector<std::string>{"Safari: failed(\"Safari's bookmarks file is missing\")",
                                        "Safari: failed(\"Unrecognized Safari bookmarks format (no root dictionary)\")",
                                        "Safari: failed(\"Unrecognized Safari bookmarks format (a loop)\")",
                                        "Safari: loaded(bookmarks: 1, folders: 0, maxDepth: 1)"}));
    EXPECT_EQ(changes, 3);
}

// The first read fails, so no watcher is made; the first success makes one watching the folder of
// Safari's file, and later reads keep that very object.
TEST_F(AppModelTest, TheWatcherIsCreatedOnceOnTheFirstSuccessfulRead) {
    bed.readSafari = readsInTurn({SafariBookmarksError::fileNotFound(), smallTree(), otherTree()});
    AppModel& model = start();
    EXPECT_EQ(model.watcher(), nullptr);
    model.reloadSafari();
    const SafariBookmarksWatcher* watcher = model.watcher();
    ASSERT_NE(watcher, nullptr);
    EXPECT_EQ(watcher->directory(), bed.safariFile().parent_path());
    model.reloadSafari();
    EXPECT_EQ(model.watcher(), watcher);
}

// One start-up read and one read at the change, the reference stored beforehand (none when empty),
// and whether a sync should be asked for.
struct ChangeCase {
    std::string name;
    std::vector<SafariRead> reads;  // at start-up, then at the change
    std::optional<std::string> reference;
    bool requests;
};

TEST_F(AppModelTest, AChangeOfSafarisFileRequestsASyncWhenItsBookmarksChangedOrCannotBeRead) {
    // A sync is asked for only when Safari is the reference and its bookmarks differ from the last
    // tree or cannot be read; touching the file alone, or any other reference, asks for nothing.
    std::vector<ChangeCase> cases{
        {"touched only", {smallTree(), smallTree()}, "safari", false},
        {"content changed", {smallTree(), otherTree()}, "safari", true},
        {"no previous tree", {SafariBookmarksError::fileNotFound(), smallTree()}, "safari", true},
        {"read fails", {smallTree(), SafariBookmarksError::unrecognizedFormat("x")}, "safari", true},
        {"read refused", {smallTree(), SafariBookmarksError::permissionDenied()}, "safari", true},
        {"profile reference", {smallTree(), otherTree()}, "profile:ref", false},
        {"no reference", {smallTree(), otherTree()}, std::nullopt, false},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        AppModelTestbed local;
        if (c.reference) local.defaults().setString(SyncCoordinator::referenceKey, *c.reference);
        local.defaults().setStringList(SyncCoordinator::targetsKey, {"tgt"});
        local.readSafari = readsInTurn(c.reads);
        AppModel& model = local.start();
        local.settle();
        model.safariBookmarksChanged();
        local.settle();
        std::vector<std::string> expected{"refresh"};
        if (c.requests) expected.push_back("Safari bookmarks changed");
        EXPECT_EQ(local.requests(), expected);
    }
}

TEST_F(AppModelTest, TheWatchersBatchesReachTheChangeHandler) {
    bed.defaults().setString(SyncCoordinator::referenceKey, "safari");
    bed.defaults().setStringList(SyncCoordinator::targetsKey, {"tgt"});
    bed.defaults().setBoolean(AppModel::setupDoneKey, true);
    std::vector<SafariBookmarks> trees{smallTree()};
    bed.readSafari = [&] { return trees.back(); };
    // The folder exists before start-up so the real watcher can begin watching it after the first
    // successful read.
    files::createDirectories(bed.safariFile().parent_path());
    AppModel& model = start();
    ASSERT_NE(model.watcher(), nullptr);
    ASSERT_TRUE(model.watcher()->isWatching());

    trees.push_back(otherTree());
    files::writeAtomically(bed.safariFile(), "changed");
    // Each pass advances the fake clock by the watch latency and settles, letting the watcher's
    // batch and the re-read run, until the second request appears.
    EXPECT_TRUE(testing::processEventsUntil([&] {
        bed.bed.clock.advance(AppModel::safariWatchLatency);
        bed.settle();
        return bed.requests().size() == 2;
    }));
    EXPECT_EQ(bed.requests().back(), "Safari bookmarks changed");
    EXPECT_EQ(model.lastSafari(), otherTree());
}

// The permission poll

TEST_F(AppModelTest, ThePollReadsEveryTwoSecondsUntilTheFileIsReadableThenBringsEverythingUpToDate) {
    bed.defaults().setBoolean(AppModel::setupDoneKey, true);
    bed.readSafari = readsInTurn({SafariBookmarksError::permissionDenied(), SafariBookmarksError::permissionDenied(),
                                  SafariBookmarksError::fileNotFound(), smallTree()});
    int installs = 0;
    bed.installManifest = [&](const NativeHostManifest&, const fs::path&) -> bool {
        ++installs;
        throw NativeHostInstallError(InstallKind::browserNotFound);
    };
    AppModel& model = start();
    EXPECT_EQ(model.safari(), SafariStatus::needsFullDiskAccess());
    EXPECT_TRUE(model.isWatchingFullDiskAccess());
    // A connected client, so the ping sent once the permission arrives has somewhere to go.
    bed.bed.hello("c1", "someone");
    std::size_t pingsBefore = bed.bed.server->sentOfType("ping").size();
    int installsAtStart = installs;
    auto reads = [&] { return std::count(bed.trace.begin(), bed.trace.end(), "safari read"); };
    EXPECT_EQ(reads(), 1);

    // At 1.9 s the first poll has not run; at exactly 2 s it does.
    bed.bed.clock.advance(1900ms);
    EXPECT_EQ(reads(), 1);
    bed.bed.clock.advance(100ms);
    EXPECT_EQ(reads(), 2) << "denied again";
    bed.bed.clock.advance(2s);
    EXPECT_EQ(reads(), 3) << "the permission came, the file did not";
    EXPECT_EQ(model.safari(), SafariStatus::needsFullDiskAccess()) << "the poll's own reads set nothing";
    EXPECT_EQ(bed.requests(), std::vector<std::string>{"refresh"});

    bed.bed.clock.advance(2s);
    bed.settle();
    // The fifth read is the reload that follows the poll's successful fourth read.
    EXPECT_EQ(reads(), 5) << "the poll's read, then the reload";
    EXPECT_EQ(model.safari(), SafariStatus::loaded(smallTree().stats()));
    EXPECT_FALSE(model.isWatchingFullDiskAccess());
    // The manifests are installed once more in full, so the count of installs doubles.
    EXPECT_EQ(installs, 2 * installsAtStart);
    EXPECT_EQ(bed.bed.server->sentOfType("ping").size(), pingsBefore + 1);
    EXPECT_EQ(bed.requests(), (std::vector<std::string>{"refresh", "refresh"}));
    std::vector<std::string> lines = bed.statusLines();
    EXPECT_EQ(count(lines, "Safari: needsFullDiskAccess"), 1u);

    // Ten more seconds pass without a read, so the poll's timer is gone.
    bed.bed.clock.advance(10s);
    EXPECT_EQ(reads(), 5) << "the poll ended";
}

// A refusal after a success changes the status and starts a poll, yet keeps the last tree and the
// same watcher.
TEST_F(AppModelTest, APermissionWithdrawnAfterASuccessStartsANewPollAndKeepsTheTreeAndWatcher) {
    bed.readSafari = readsInTurn({smallTree(), SafariBookmarksError::permissionDenied()});
    AppModel& model = start();
    const SafariBookmarksWatcher* watcher = model.watcher();
    ASSERT_NE(watcher, nullptr);
    EXPECT_FALSE(model.isWatchingFullDiskAccess());

    model.reloadSafari();
    EXPECT_EQ(model.safari(), SafariStatus::needsFullDiskAccess());
    EXPECT_EQ(model.lastSafari(), smallTree());
    EXPECT_EQ(model.watcher(), watcher);
    EXPECT_TRUE(model.isWatchingFullDiskAccess());
    // A second refusal starts no second poll.
    model.reloadSafari();
    // Exactly one two-second timer is waiting, so the second refusal added no second poll.
    std::vector<Clock::Duration> waiting = bed.bed.clock.waiting(ClockKind::continuous);
    EXPECT_EQ(std::count(waiting.begin(), waiting.end(), Clock::Duration(2s)), 1);
}

// Native hosts

struct FoldCase {
    // Outcomes are keyed by browser id; folders of browsers not listed fail as having no browser.
    std::string name;
    std::map<std::string, std::optional<NativeHostInstallError>> outcomes;  // by browser id; others: no folder
    HostInstallStatus expected;
    std::vector<std::string> errorLines;
};

// From the cases: any folder written makes the status installed; refusals and failed writes
// together give pending; failed writes alone give failed with the first one's text; no browser
// found gives browserNotFound. The error lines follow the order in which the folders are tried.
TEST_F(AppModelTest, InstallationOutcomesFoldIntoOneStatus) {
    auto writeFailed = [](std::string text) { return NativeHostInstallError(InstallKind::writeFailed, text); };
    NativeHostInstallError denied(InstallKind::permissionDenied);
    std::vector<FoldCase> cases{
        {"no browser", {}, HostInstallStatus::browserNotFound(), {}},
        {"one written, one refused",
         {{"chrome", std::nullopt}, {"brave", denied}},
         HostInstallStatus::installed(),
         {"Native host: no permission in Brave"}},
        {"refused, then a failed write",
         {{"chrome", denied}, {"brave", writeFailed("disk full")}},
         HostInstallStatus::pending(),
         {"Native host: no permission in Google Chrome", "Native host: Brave: disk full"}},
        {"a failed write, then refused",
         {{"chrome", writeFailed("disk full")}, {"brave", denied}},
         HostInstallStatus::pending(),
         {"Native host: Google Chrome: disk full", "Native host: no permission in Brave"}},
        {"two failed writes",
         {{"chrome", writeFailed("disk full")}, {"brave", writeFailed("read-only")}},
         HostInstallStatus::failed("disk full"),
         {"Native host: Google Chrome: disk full", "Native host: Brave: read-only"}},
        {"a failed write, then one written",
         {{"chrome", writeFailed("disk full")}, {"chromium", std::nullopt}},
         HostInstallStatus::installed(),
         {"Native host: Google Chrome: disk full"}},
    };
    for (const FoldCase& c : cases) {
        SCOPED_TRACE(c.name);
        AppModelTestbed local;
        std::map<fs::path, std::optional<NativeHostInstallError>> byFolder;
        for (const auto& [id, outcome] : c.outcomes) {
            // Each browser's first data folder under the testbed's paths maps to its outcome,
            // since the installer is called with a folder, not a browser id.
            byFolder[Browser::withID(id)->dataDirectories(Browser::DataRoot::of(local.bed.paths)).front()] = outcome;
        }
        local.installManifest = [&](const NativeHostManifest&, const fs::path& folder) -> bool {
            auto found = byFolder.find(folder);
            if (found == byFolder.end()) throw NativeHostInstallError(InstallKind::browserNotFound);
            if (found->second) throw *found->second;
            return true;
        };
        AppModel& model = local.start();
        EXPECT_EQ(model.hostInstall(), c.expected);
        std::vector<std::string> errors;
        for (const auto& line : local.statusLog.lines) {
            if (line.level == Log::Level::error) errors.push_back(line.message);
        }
        EXPECT_EQ(errors, c.errorLines);
    }
}

TEST_F(AppModelTest, EveryDistinctFolderIsTriedOnceWithTheSameManifest) {
    std::vector<NativeHostManifest> manifests;
    // Every call is recorded and then fails as no browser, so each folder is still tried.
    bed.installManifest = [&](const NativeHostManifest& manifest, const fs::path&) -> bool {
        manifests.push_back(manifest);
        throw NativeHostInstallError(InstallKind::browserNotFound);
    };
    start();
    std::vector<std::string> folders;
    for (const std::string& step : bed.trace) {
        // Trace steps of installs begin with "manifest ", nine characters, followed by the folder.
        if (step.starts_with("manifest ")) folders.push_back(step.substr(9));
    }
    std::vector<std::string> expected;
    for (const fs::path& folder : Browser::distinctDataDirectories(Browser::DataRoot::of(bed.bed.paths))) {
        expected.push_back(folder.string());
    }
    // Folders are tried in the order of Browser::distinctDataDirectories, each once.
    EXPECT_EQ(folders, expected);
    ASSERT_FALSE(manifests.empty());
    EXPECT_EQ(manifests.front(), NativeHostManifest::quendral(*bed.hostProgram));
    EXPECT_TRUE(std::all_of(manifests.begin(), manifests.end(),
                            [&](const NativeHostManifest& m) { return m == manifests.front(); }));
}

TEST_F(AppModelTest, AMissingHostProgramFailsWithoutTouchingAnyFolder) {
    bed.hostProgram = std::nullopt;
    int calls = 0;
    // Would succeed if called; only the count of calls matters here.
    bed.installManifest = [&](const NativeHostManifest&, const fs::path&) -> bool { return ++calls > 0; };
    AppModel& model = start();
    // Without the host program no folder is touched and the status names the missing program.
    EXPECT_EQ(model.hostInstall(), HostInstallStatus::failed("quendral-host is missing from the app"));
    EXPECT_EQ(calls, 0);
}

// Uses the installer the testbed provides by default, with only Chrome's data folder present; the
// manifest it writes points at the host program.
TEST_F(AppModelTest, TheRealInstallerWritesIntoAnInstalledBrowserAndCountsAnIdenticalManifest) {
    fs::path chrome = Browser::withID("chrome")->dataDirectories(Browser::DataRoot::of(bed.bed.paths)).front();
    files::createDirectories(chrome);
    AppModel& model = start();
    EXPECT_EQ(model.hostInstall(), HostInstallStatus::installed());
    fs::path manifest = chrome / "NativeMessagingHosts" / "app.quendral.host.json";
    ASSERT_TRUE(fs::exists(manifest));
    EXPECT_EQ(NativeHostManifest::fromJson(json::parse(files::readFile(manifest))).path, bed.hostProgram->string());

    // Restarted: the identical manifest counts as installed.
    AppModel& again = bed.start();
    EXPECT_EQ(again.hostInstall(), HostInstallStatus::installed());
}

// Timers and triggers

TEST_F(AppModelTest, ThePeriodicCheckComesEveryIntervalAndAChangeStartsTheCountAgain) {
    bed.defaults().setBoolean(AppModel::setupDoneKey, true);
    AppModel& model = start();
    // The first check comes one interval after start-up, asking for a "periodic check".
    bed.bed.clock.advance(15min);
    bed.settle();
    EXPECT_EQ(bed.requests(), (std::vector<std::string>{"refresh", "periodic check"}));

    bed.bed.clock.advance(10min);
    int changes = 0;
    QObject::connect(&model, &AppModel::checkIntervalChanged, [&] { ++changes; });
    // Set at 25 minutes, the new interval restarts the count, so the next check is due at 30
    // minutes, not 15 minutes after the last one.
    model.setCheckInterval(5);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(bed.defaults().integer(AppModel::checkIntervalKey), 5);
    bed.bed.clock.advance(4min + 59s);
    bed.settle();
    EXPECT_EQ(bed.requests().size(), 2u) << "not 15 minutes after the last one";
    bed.bed.clock.advance(1s);
    bed.settle();
    EXPECT_EQ(bed.requests().size(), 3u);
    EXPECT_EQ(bed.requests().back(), "periodic check");

    // An equal value changes nothing: no restart, no signal.
    bed.bed.clock.advance(3min);
    // Set again to 5 at 33 minutes: equal, so no restart; the check still comes at 35 minutes.
    model.setCheckInterval(5);
    EXPECT_EQ(changes, 1);
    bed.bed.clock.advance(2min);
    bed.settle();
    EXPECT_EQ(bed.requests().size(), 4u);
}

TEST_F(AppModelTest, TimeAsleepCountsTowardTheInterval) {
    bed.defaults().setBoolean(AppModel::setupDoneKey, true);
    start();
    // Forty minutes asleep span two intervals, yet one periodic check follows, not two.
    bed.bed.clock.sleep(40min);
    bed.settle();
    EXPECT_EQ(bed.requests(), (std::vector<std::string>{"refresh", "periodic check"}));
    bed.wake.wake();
    bed.settle();
    EXPECT_EQ(bed.requests().back(), "Mac woke up");
}

TEST_F(AppModelTest, WakingRequestsASyncFromALaterTask) {
    start();
    bed.wake.wake();
    // The wake's request is not made in the wake's own call; it appears once the testbed settles.
    EXPECT_EQ(bed.requests(), std::vector<std::string>{"refresh"});
    bed.settle();
    EXPECT_EQ(bed.requests(), (std::vector<std::string>{"refresh", "Mac woke up"}));
}

TEST_F(AppModelTest, LaunchingASupportedBrowserInstallsTheManifestsAgain) {
    int installs = 0;
    bed.installManifest = [&](const NativeHostManifest&, const fs::path&) -> bool {
        ++installs;
        return true;
    };
    start();
    const int perInstall = installs;
    // Launches of other applications, or with an empty id, install nothing.
    for (const char* other : {"com.apple.TextEdit", "", "org.gnome.Nautilus"}) bed.launches.launch(other);
    bed.settle();
    EXPECT_EQ(installs, perInstall);

    // An upper-case Chrome id still counts, so the id is matched without regard to case; the
    // reinstall waits for a later task.
    bed.launches.launch("COM.GOOGLE.CHROME");
    EXPECT_EQ(installs, perInstall) << "from a later task";
    bed.settle();
    EXPECT_EQ(installs, 2 * perInstall);
}

TEST_F(AppModelTest, NothingPostedRunsOnceTheModelIsGone) {
    AppModel& model = start();
    bed.wake.wake();
    bed.launches.launch("com.google.Chrome");
    model.sync().notify("k", "t", "b");
    // Wake, launch and notification were all posted before the model is destroyed; none of them,
    // nor the periodic timer after an hour, produces a request.
    bed.model.reset();
    bed.settle();
    bed.bed.clock.advance(1h);
    EXPECT_EQ(bed.requests(), std::vector<std::string>{"refresh"});
}

TEST_F(AppModelTest, TheCleanupSearchesTheReferenceThroughTheCoordinator) {
    bed.defaults().setString(SyncCoordinator::referenceKey, "safari");
    bed.defaults().setStringList(SyncCoordinator::targetsKey, {});
    bed.defaults().setBoolean(AppModel::setupDoneKey, true);
    // Two bookmarks with the same address in Safari, which is the reference, make one group of
    // duplicates.
    bed.readSafari = [] {
        return safariTree({BookmarkNode::bookmark("1", "News", "https://news.example/"),
                           BookmarkNode::bookmark("2", "News again", "https://news.example/")});
    };
    AppModel& model = start();
    {
        // The task is kept alive while the testbed settles and dropped at the closing brace.
        [[maybe_unused]] QCoro::Task<> search = model.cleanup().find();
        bed.settle();
    }
    EXPECT_EQ(model.cleanup().reference(), SyncReference::safari());
    ASSERT_EQ(model.cleanup().duplicates().size(), 1u);
    EXPECT_EQ(model.cleanup().duplicates()[0].size(), 2u);
}

// Login item and system settings

TEST_F(AppModelTest, OpeningAtLoginFollowsTheLoginItemAndKeepsItsLastFailure) {
    bed.loginItem.setStatus(LoginItem::Status::enabled);
    AppModel& model = start();
    EXPECT_EQ(model.loginItemStatus(), LoginItem::Status::enabled);
    EXPECT_TRUE(model.opensAtLogin());

    model.setOpensAtLogin(false);
    EXPECT_FALSE(model.opensAtLogin());
    EXPECT_EQ(model.loginItemError(), std::nullopt);

    // Waiting for the user's approval counts as opening at login.
    bed.loginItem.registeredStatus = LoginItem::Status::requiresApproval;
    // A registration that waits for the user's approval still counts as opening at login.
    model.setOpensAtLogin(true);
    EXPECT_EQ(model.loginItemStatus(), LoginItem::Status::requiresApproval);
    EXPECT_TRUE(model.opensAtLogin());

    bed.loginItem.failure = LoginItemError(LoginItemError::Kind::unregisterFailed, "/home/u/autostart/x.desktop", 13);
    int changes = 0;
    QObject::connect(&model, &AppModel::loginItemStatusChanged, [&] { ++changes; });
    // Unregistering fails: the error's text is kept, the status is read again and still waits for
    // approval, so opensAtLogin stays true and no change is signalled.
    model.setOpensAtLogin(false);
    EXPECT_EQ(model.loginItemError(), std::string(bed.loginItem.failure->what()));
    EXPECT_TRUE(model.opensAtLogin()) << "the status is read again";
    EXPECT_EQ(changes, 0);

    bed.loginItem.failure.reset();
    model.setOpensAtLogin(false);
    EXPECT_EQ(model.loginItemError(), std::nullopt);
    // Every request reaches the login item, the failed one included, in order.
    EXPECT_EQ(bed.loginItem.calls, (std::vector<bool>{false, true, false, false}));
}

TEST_F(AppModelTest, TheUpdateSwitchesAreTheUpdatersOwn) {
    AppModel& model = start();
    // The model shows the updater's own switches; each setter below goes straight to the updater,
    // and the check is one request to it.
    EXPECT_TRUE(model.automaticallyChecksForUpdates());
    EXPECT_FALSE(model.automaticallyDownloadsUpdates());
    model.setAutomaticallyChecksForUpdates(false);
    model.setAutomaticallyDownloadsUpdates(true);
    EXPECT_FALSE(bed.updater->automaticallyChecksForUpdates());
    EXPECT_TRUE(bed.updater->automaticallyDownloadsUpdates());
    model.checkForUpdates();
    EXPECT_EQ(bed.updater->checksAsked, 1);
}

TEST_F(AppModelTest, FullDiskAccessSettingsShowSafarisFolderWhenThereIsOne) {
    AppModel& model = start();
    // Without Safari's folder nothing is shown; once it exists the same call shows it.
    model.openFullDiskAccessSettings();
    EXPECT_TRUE(bed.foldersShown.empty());
    files::createDirectories(bed.safariFile().parent_path());
    model.openFullDiskAccessSettings();
    EXPECT_EQ(bed.foldersShown, std::vector<fs::path>{bed.safariFile().parent_path()});
}

// Quitting

TEST_F(AppModelTest, QuitWritesTheMarkerEvenWithoutASupportFolderAndTheNextStartRemovesIt) {
    AppModel& model = start();
    // The support folder is removed first, so quit has to make it again to write the marker.
    fs::remove_all(bed.supportDirectory());
    model.quit();
    EXPECT_TRUE(fs::is_regular_file(marker()));
    EXPECT_EQ(fs::file_size(marker()), 0u);
    EXPECT_EQ(bed.terminations, 1);

    // A marker with content from before is replaced by an empty one at the next quit.
    files::writeAtomically(marker(), "left over");
    model.quit();
    EXPECT_EQ(fs::file_size(marker()), 0u) << "replaced";

    bed.start();
    EXPECT_FALSE(fs::exists(marker()));
}

TEST_F(AppModelTest, ShuttingDownDropsTheSyncUnderWayStopsTheHubAndWaitsForTheWorkers) {
    bed.defaults().setString(SyncCoordinator::referenceKey, "profile:ref");
    bed.defaults().setStringList(SyncCoordinator::targetsKey, {"tgt"});
    bed.defaults().setBoolean(AppModel::setupDoneKey, true);
    // Sync runs are not stubbed here, so a real sync starts and waits for the reference's tree.
    bed.stubRuns = false;
    AppModel& model = start();
    bed.bed.hello("c1", "ref");
    bed.bed.hello("c2", "tgt");
    // The sync reads the reference; its request waits for the reply.
    ASSERT_TRUE(bed.pool.runUntil([&] {
        bed.settle();
        return !bed.bed.server->sentOfType("getTree").empty();
    }));
    ASSERT_TRUE(model.sync().isBusy());
    const std::vector<SyncHistoryEntry> history = model.sync().history();
    const std::vector<std::string> requests = bed.requests();

    // Shutdown drops the busy sync, stops the hub and drains the workers with a two-second limit,
    // reporting true as the fake drain succeeded.
    EXPECT_TRUE(model.shutdown());
    EXPECT_TRUE(bed.bed.server->stopped);
    EXPECT_EQ(bed.drains, std::vector<std::chrono::milliseconds>{2s});
    // Nothing of the dropped sync is recorded, and nothing timed or observed runs.
    EXPECT_EQ(SyncHistoryStore(bed.supportDirectory() / "history.json", 500).load(), history);
    EXPECT_TRUE(bed.notifier->posts.empty());
    for (const testing::RecordingLog::Line& line : bed.syncLog.lines) {
        EXPECT_NE(line.level, Log::Level::error) << line.message;
    }
    bed.bed.clock.advance(1h);
    bed.wake.wake();
    bed.launches.launch("com.google.Chrome");
    bed.settle();
    // After shutdown, timers, wakes and launches ask for nothing more.
    EXPECT_EQ(bed.requests(), requests);

    // Workers still busy at the limit are reported.
    bed.drained = false;
    EXPECT_FALSE(bed.start().shutdown());
}

TEST_F(AppModelTest, QuitEndsTheApplicationEvenWhenTheMarkerCannotBeWritten) {
    AppModel& model = start();
    fs::remove_all(bed.supportDirectory());
    // A file where the support folder should be.
    files::createDirectories(bed.supportDirectory().parent_path());
    // A plain file takes the support folder's place, so the marker cannot be written; quit still
    // ends the application once.
    files::writeAtomically(bed.supportDirectory(), "in the way");
    model.quit();
    EXPECT_EQ(bed.terminations, 1);
}

}  // namespace
}  // namespace quendral
