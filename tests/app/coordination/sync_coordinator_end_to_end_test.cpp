// The coordinator with the real runner, the real hub on its socket server and
// two extension stand-ins that reach it through the real host program. Only
// the clock is a fake, so that the settle wait costs nothing.

#include <gtest/gtest.h>

#include <QThreadPool>

#include "app/bridge/socket_hub_server.h"
#include "app/coordination/sync_coordinator.h"
#include "core/model/bridge.h"
#include "platform/main_thread_executor.h"
#include "platform/worker_pool_executor.h"
#include "tests/support/common/temporary_folder.h"
#include "tests/support/extension/extension_stand_in.h"
#include "tests/support/platform/fake_clock.h"
#include "tests/support/platform/qt_application.h"
#include "tests/support/platform/recording_log.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;
using testing::ExtensionStandIn;
using testing::FakeExtension;
using testing::processEventsUntil;
using Status = SyncCoordinator::Status;

BookmarkNode bookmark(std::string id, std::string title, std::string url) {
    // Every bookmark gets the same dateAdded, 1.7e12.
    BookmarkNode node = BookmarkNode::bookmark(std::move(id), std::move(title), std::move(url));
    node.dateAdded = 1.7e12;
    return node;
}

ChromeBookmarks profileTree(std::vector<BookmarkNode> bar, std::vector<BookmarkNode> other) {
    // Three roots with ids "1", "2" and "3"; the mobile folder is always empty.
    return {{{BookmarkNode::folder("1", "Bookmarks bar", std::move(bar)), "bookmarks-bar", false},
             {BookmarkNode::folder("2", "Other bookmarks", std::move(other)), "other", false},
             {BookmarkNode::folder("3", "Mobile bookmarks", {}), "mobile", false}}};
}

// The reference: a folder of two, eight loose bookmarks in the bar, one in Other.
ChromeBookmarks referenceTree() {
    // A first sync of this tree adds 12 items: the Reading folder and its 2 bookmarks, the 8 loose
    // bar bookmarks and Docs in Other.
    std::vector<BookmarkNode> bar{BookmarkNode::folder("10", "Reading",
                                                       {bookmark("11", "First", "https://read.example/1"),
                                                        bookmark("12", "Second", "https://read.example/2")})};
    for (int i = 0; i < 8; ++i) {
        std::string n = std::to_string(i);
        bar.push_back(bookmark("2" + n, "Site " + n, "https://site.example/" + n));
    }
    return profileTree(std::move(bar), {bookmark("40", "Docs", "https://docs.example/")});
}

// What the user sees of a folder: titles and addresses, in order, all the way down.
std::string shape(const BookmarkNode& folder) {
    std::string text;
    for (const BookmarkNode& child : folder.children) {
        text += child.title;
        if (child.url) text += "=" + *child.url;
        if (!child.url) text += "[" + shape(child) + "]";
        text += ";";
    }
    return text;
}

std::string rootShape(const ChromeBookmarks& tree, ChromeFolderType type) {
    const ChromeBookmarks::Root* root = tree.root(type);
    // "?" for a missing root, so it never equals the "" of an empty one.
    return root ? shape(root->folder) : "?";
}

// One line of history.json as the sync log shows it.
struct Line {
    std::string profile;
    std::string kind;
    std::optional<SyncSummary> summary;
    std::string detail;
    friend bool operator==(const Line&, const Line&) = default;
};

// Shows only added and removed of the summary, or "-" when there is none.
void PrintTo(const Line& line, std::ostream* out) {
    *out << "{" << line.profile << " " << line.kind << " " << (line.summary ? std::to_string(line.summary->added) + "/" +
                                                                               std::to_string(line.summary->removed)
                                                                         : "-")
         << " \"" << line.detail << "\"}";
}

testing::HostProcess::Options hostProgram() {
    testing::HostProcess::Options options;
    options.host = QUENDRAL_HOST_PROGRAM;
    return options;
}

class SyncEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ChromeBridgeServer::Options options;
        hub = std::make_unique<ChromeHub>(ChromeHub::Services{
            .server = std::make_unique<SocketHubServer>(main, options),
            .main = main,
            .background = pool,
            .clock = clock,
            .defaults = defaults,
            .log = hubLog,
            .socket = Bridge::socketURL(paths),
            .paths = paths,
        });
        ASSERT_EQ(hub->bridgeError(), std::nullopt);
        sync = std::make_unique<SyncCoordinator>(SyncCoordinator::Services{
            .hub = *hub,
            .main = main,
            .pool = pool,
            .clock = clock,
            .defaults = defaults,
            .log = log,
            .supportDirectory = Bridge::supportDirectory(paths),
            .computerName = [] { return std::string("Office"); },
        });
    }

    void TearDown() override {
        // The coordinator holds a reference to the hub, so it is destroyed first.
        sync.reset();
        hub.reset();
        // Runs and naming finish on the pool and post to `main`, which dies
        // with this fixture.
        QThreadPool::globalInstance()->waitForDone();
    }

    std::unique_ptr<ExtensionStandIn> standIn(const std::string& profile, const ChromeBookmarks& tree) {
        FakeExtension::Settings settings;
        settings.profile = profile;
        auto extension = std::make_unique<ExtensionStandIn>(host, FakeExtension(settings, tree),
                                                            ExtensionStandIn::Switches{});
        extension->start();
        EXPECT_TRUE(processEventsUntil([&] { return hub->profile(profile) != nullptr; })) << profile;
        return extension;
    }
    // Both profiles connected long ago, as far as the settle wait goes.
    void settled() { clock.advance(1min); }

    // A request, then the run it starts (and any rerun) to its end.
    void syncNow(const std::string& reason) {
        sync->requestSync(reason);
        // Waits for the coordinator to be idle, so any rerun the request causes has ended too.
        ASSERT_TRUE(processEventsUntil([&] { return !sync->isBusy(); })) << reason;
    }

    // What the coordinator logged at the error level.
    std::vector<std::string> errors() const {
        // Only error-level lines of the coordinator's own log are collected.
        std::vector<std::string> found;
        for (const testing::RecordingLog::Line& line : log.lines) {
            if (line.level == Log::Level::error) found.push_back(line.message);
        }
        return found;
    }

    static ChromeBookmarks treeOf(ExtensionStandIn& extension) {
        return extension.withExtension([](FakeExtension& fake) { return fake.browser().tree(); });
    }

    // history.json as a new reader finds it.
    std::vector<Line> historyFile() const {
        std::vector<Line> lines;
        // A fresh store reads the file on disk, so the check covers what was written rather than
        // what the coordinator keeps in memory; an absent profile or detail becomes "".
        SyncHistoryStore store(Bridge::supportDirectory(paths) / "history.json", 500);
        for (const SyncHistoryEntry& entry : store.load()) {
            lines.push_back({entry.profile.value_or(""), std::string(SyncHistoryEntry::kindName(entry.kind)),
                             entry.summary, entry.detail.value_or("")});
        }
        return lines;
    }

    testing::QtApplicationReady qt;
    testing::TemporaryHome home;
    // Declared after `home`, so the paths are read from the environment once the temporary home is
    // in place.
    UserPaths paths = UserPaths::fromEnvironment();
    testing::HostProcess::Options host = hostProgram();
    MainThreadExecutor main;
    WorkerPoolExecutor pool;
    testing::FakeClock clock;
    UserDefaults defaults{home.path() / "defaults.json"};
    testing::RecordingLog hubLog;
    testing::RecordingLog log;
    // Declared last, so both are destroyed before the executors and the clock they use.
    std::unique_ptr<ChromeHub> hub;
    std::unique_ptr<SyncCoordinator> sync;
};

TEST_F(SyncEndToEndTest, AFirstSyncWaitsIsConfirmedAppliesAndACleanupRemovalIsFollowedWithoutAsking) {
    auto reference = standIn("R", referenceTree());
    auto target = standIn("A", profileTree({}, {}));
    settled();
    sync->setReference(SyncReference::profile("R"));
    sync->setTargets({"A"});
    // Setting the reference and targets starts a run; this waits for it to end.
    ASSERT_TRUE(processEventsUntil([&] { return !sync->isBusy(); }));

    // The first sync of a target waits for the user and writes nothing.
    SyncCoordinator::TargetState asked = sync->state("A");
    const auto* waiting = asked.status.as<Status::NeedsConfirmation>();
    ASSERT_TRUE(waiting) << "A first sync asks first";
    EXPECT_EQ(waiting->request.reason, ConfirmationRequest::Reason::firstSync);
    // The 12 additions counted for referenceTree: one folder and eleven bookmarks.
    EXPECT_EQ(waiting->request.summary, (SyncSummary{12, 0, 0, 0}));
    // "" means the target's bar is still empty, so nothing was written while waiting.
    EXPECT_EQ(rootShape(treeOf(*target), ChromeFolderType::bookmarksBar), "");

    // Confirmed as the confirmation view confirms.
    sync->pendingConsents["A"] = SyncConsent::confirming(waiting->request, false);
    syncNow("confirmed by the user");
    SyncCoordinator::TargetState applied = sync->state("A");
    const auto* first = applied.status.as<Status::Synced>();
    ASSERT_TRUE(first) << "synced after the confirmation";
    ChromeBookmarks synced = treeOf(*target);
    EXPECT_EQ(rootShape(synced, ChromeFolderType::bookmarksBar), rootShape(referenceTree(), ChromeFolderType::bookmarksBar));
    EXPECT_EQ(rootShape(synced, ChromeFolderType::other), rootShape(referenceTree(), ChromeFolderType::other));
    std::filesystem::path support = Bridge::supportDirectory(paths);
    // The target was backed up before the first write.
    EXPECT_FALSE(BackupStore(support / "backups").backups("A").empty());

    // Half of the reference's loose bookmarks go: more than the standard
    // level lets a sync remove unasked, yet the target follows at once.
    TextMap<std::string> chosen;
    // Bookmarks "20" to "24" with their current addresses: 5 of the 8 loose bar bookmarks.
    for (int i = 0; i < 5; ++i) chosen["2" + std::to_string(i)] = "https://site.example/" + std::to_string(i);
    std::optional<int> removed;
    std::exception_ptr failure;
    // The coroutine captures `removed` and `failure` by reference, and `removing` keeps it alive
    // within this test.
    auto removal = [&]() -> QCoro::Task<> {
        try {
            QCoro::Task<int> removing = sync->removeCleanupItems(chosen, SyncReference::profile("R"));
            removed = co_await removing;
        } catch (...) {
            failure = std::current_exception();
        }
    };
    QCoro::Task<> removing = removal();
    // Waits both for the removal's outcome and for the sync that follows it to end.
    ASSERT_TRUE(processEventsUntil([&] { return (removed || failure) && !sync->isBusy(); }));
    ASSERT_FALSE(failure);
    EXPECT_EQ(removed, 5);
    ChromeBookmarks cleaned = treeOf(*reference);
    // The bar held 9 children (Reading and 8 loose bookmarks); 9 - 5 leaves 4.
    EXPECT_EQ(cleaned.root(ChromeFolderType::bookmarksBar)->folder.children.size(), 4u);
    EXPECT_EQ(BackupStore(support / "backups").backups("R").size(), 1u) << "the reference was backed up first";
    SyncCoordinator::TargetState after = sync->state("A");
    const auto* followed = after.status.as<Status::Synced>();
    ASSERT_TRUE(followed) << "no confirmation asked";
    EXPECT_EQ(followed->summary.removed, 5);
    EXPECT_EQ(rootShape(treeOf(*target), ChromeFolderType::bookmarksBar), rootShape(cleaned, ChromeFolderType::bookmarksBar));

    // One line per outcome, in the order they happened.
    std::vector<Line> expected{
        {"A", "needsConfirmation", waiting->request.summary, "firstSync"},
        {"A", "applied", first->summary, ""},
        {"R", "applied", SyncSummary{0, 0, 0, 5}, "Cleanup"},
        {"A", "applied", SyncSummary{0, 0, 0, 5}, ""},
    };
    EXPECT_EQ(historyFile(), expected);
    EXPECT_EQ(errors(), std::vector<std::string>{});
}

TEST_F(SyncEndToEndTest, ATwoWayTargetsOwnFolderReachesTheReferenceThenTheOneWayTarget) {
    auto reference = standIn("R", referenceTree());
    auto twoWay = standIn("T", profileTree({}, {}));
    auto oneWay = standIn("U", profileTree({}, {}));
    settled();
    sync->setReference(SyncReference::profile("R"));
    sync->setTargets({"T", "U"});
    sync->setTwoWayTargets({"T"});
    ASSERT_TRUE(processEventsUntil([&] { return !sync->isBusy(); }));

    // Both first syncs wait; the push waits for T's own first sync.
    for (const char* target : {"T", "U"}) {
        SyncCoordinator::TargetState state = sync->state(target);
        const auto* waiting = state.status.as<Status::NeedsConfirmation>();
        ASSERT_TRUE(waiting) << target;
        sync->pendingConsents[target] = SyncConsent::confirming(waiting->request, false);
    }
    syncNow("confirmed by the user");
    ASSERT_TRUE(sync->state("T").status.as<Status::Synced>());
    ASSERT_TRUE(sync->state("U").status.as<Status::Synced>());

    // The user files three bookmarks in a new folder of T's bar.
    twoWay->withExtension([](FakeExtension& fake) {
        ChromeBookmarks tree = fake.browser().tree();
        std::string bar = tree.root(ChromeFolderType::bookmarksBar)->folder.id;
        fake.browser().apply({ChromeOperation::create("f", ChromeNodeRef::existing(bar), 0, "Trip"),
                              ChromeOperation::create("a", ChromeNodeRef::created("f"), 0, "Train", "https://train.example/"),
                              ChromeOperation::create("b", ChromeNodeRef::created("f"), 1, "Hotel", "https://hotel.example/"),
                              ChromeOperation::create("c", ChromeNodeRef::created("f"), 2, "Map", "https://map.example/")});
        return 0;
    });
    syncNow("two-way profile changed");
    SyncCoordinator::TargetState asked = sync->state("T");
    // The first change sent from a two-way target to the reference asks first, with reason
    // twoWayStart.
    const auto* firstPush = asked.status.as<Status::NeedsConfirmation>();
    ASSERT_TRUE(firstPush) << "the first push asks";
    EXPECT_EQ(firstPush->request.reason, ConfirmationRequest::Reason::twoWayStart);
    EXPECT_EQ(rootShape(treeOf(*reference), ChromeFolderType::bookmarksBar),
              rootShape(referenceTree(), ChromeFolderType::bookmarksBar))
        << "nothing written before the confirmation";

    sync->pendingConsents["T"] = SyncConsent::confirming(firstPush->request, false);
    syncNow("confirmed by the user");
    std::string merged = rootShape(treeOf(*reference), ChromeFolderType::bookmarksBar);
    // The merged bar must contain Trip with its three bookmarks in order.
    EXPECT_NE(merged.find("Trip[Train=https://train.example/;Hotel=https://hotel.example/;Map=https://map.example/;]"),
              std::string::npos)
        << merged;
    EXPECT_EQ(rootShape(treeOf(*twoWay), ChromeFolderType::bookmarksBar), merged);
    EXPECT_EQ(rootShape(treeOf(*oneWay), ChromeFolderType::bookmarksBar), merged);
    ASSERT_TRUE(sync->state("T").sentToReference);
    // 4 additions: the Trip folder and its three bookmarks.
    EXPECT_EQ(sync->state("T").sentToReference->summary.added, 4);

    std::vector<Line> history = historyFile();
    ASSERT_GE(history.size(), 3u);
    // The last three history lines: T's push toward the reference, T then up to date, and U
    // applied with the same 4 additions.
    std::vector<Line> last(history.end() - 3, history.end());
    EXPECT_EQ(last[0].profile, "T");
    EXPECT_EQ(last[0].detail, "towardReference");
    EXPECT_EQ(last[1].profile, "T");
    EXPECT_EQ(last[1].kind, "upToDate");
    EXPECT_EQ(last[2].profile, "U");
    EXPECT_EQ(last[2].kind, "applied");
    EXPECT_EQ(last[2].summary, (SyncSummary{4, 0, 0, 0}));
    EXPECT_EQ(errors(), std::vector<std::string>{});
}

TEST_F(SyncEndToEndTest, ARestoreBringsBackASnapshotAndPausesSyncing) {
    auto reference = standIn("R", referenceTree());
    auto target = standIn("A", profileTree({}, {}));
    settled();
    sync->setReference(SyncReference::profile("R"));
    sync->setTargets({"A"});
    ASSERT_TRUE(processEventsUntil([&] { return !sync->isBusy(); }));
    SyncCoordinator::TargetState asked = sync->state("A");
    sync->pendingConsents["A"] = SyncConsent::confirming(asked.status.as<Status::NeedsConfirmation>()->request, false);
    syncNow("confirmed by the user");
    std::string before = rootShape(treeOf(*target), ChromeFolderType::bookmarksBar);

    bool saved = false;
    // Saves a named snapshot of A's bookmarks; the wait below ends when the save has finished.
    auto snapshot = [&]() -> QCoro::Task<> {
        QCoro::Task<> saving = sync->saveSnapshot("A", "Before the trip");
        co_await saving;
        saved = true;
    };
    QCoro::Task<> saving = snapshot();
    ASSERT_TRUE(processEventsUntil([&] { return saved; }));
    std::filesystem::path support = Bridge::supportDirectory(paths);
    BackupStore store(support / "backups");
    std::optional<std::filesystem::path> named;
    // The backup that carries a snapshot name is the one to restore from.
    for (const std::filesystem::path& backup : store.backups("A")) {
        if (store.snapshotName(backup)) named = backup;
    }
    ASSERT_TRUE(named);

    // The user empties the bar's folder in the target.
    target->withExtension([](FakeExtension& fake) {
        ChromeBookmarks tree = fake.browser().tree();
        const BookmarkNode& reading = tree.root(ChromeFolderType::bookmarksBar)->folder.children.at(0);
        std::vector<ChromeOperation> removals;
        for (const BookmarkNode& child : reading.children) removals.push_back(ChromeOperation::remove(child.id, false));
        fake.browser().apply(removals);
        return 0;
    });
    ASSERT_NE(rootShape(treeOf(*target), ChromeFolderType::bookmarksBar), before);

    SyncCoordinator::BackupItem item{*named, *BackupStore::date(*named), true, "Before the trip"};
    std::optional<SyncSummary> preview;
    std::optional<SyncSummary> restored;
    // The preview runs first and the restore after it, so both see the same emptied Reading
    // folder.
    auto restoring = [&]() -> QCoro::Task<> {
        QCoro::Task<SyncSummary> previewing = sync->previewRestore(item, "A");
        preview = co_await previewing;
        QCoro::Task<SyncSummary> running = sync->restore(item, "A");
        restored = co_await running;
    };
    QCoro::Task<> restore = restoring();
    ASSERT_TRUE(processEventsUntil([&] { return restored.has_value(); }));
    // The two removed bookmarks come back as 2 additions, and the restore reports the same numbers
    // as its preview.
    EXPECT_EQ(preview, (SyncSummary{2, 0, 0, 0}));
    EXPECT_EQ(restored, preview);
    EXPECT_EQ(rootShape(treeOf(*target), ChromeFolderType::bookmarksBar), before);
    // After a restore, syncing is paused until SyncCoordinator::distantFuture().
    EXPECT_EQ(sync->pausedUntil(), SyncCoordinator::distantFuture());
    std::vector<Line> history = historyFile();
    ASSERT_GE(history.size(), 2u);
    // A restore writes a "restored" line whose detail is the formatted backup date, followed by a
    // "paused" line.
    EXPECT_EQ(history[history.size() - 2].kind, "restored");
    EXPECT_EQ(history[history.size() - 2].detail, SyncCoordinator::formatDate(item.date));
    EXPECT_EQ(history.back().kind, "paused");
    EXPECT_EQ(errors(), std::vector<std::string>{});
}

}  // namespace
}  // namespace quendral
