// Snapshots, restore previews, restores and deleted snapshots, on the hub's
// fakes with a scripted runner.

#include "app/coordination/sync_coordinator.h"

#include <gtest/gtest.h>

#include "core/running/sync_run_error.h"
#include "tests/support/coordination/coordinator_testbed.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;
using RestoreError = SyncCoordinator::RestoreError;
using Kind = SyncHistoryEntry::Kind;

// How an operation of the coordinator ended.
template <typename T>
struct Ended {
    // Set after the task ended either way, so a test can tell "not yet ended" from both outcomes.
    bool done = false;
    // Holds the result only when the task returned normally.
    std::optional<T> value;
    // Holds whatever the task threw, to be examined later by failure() or restoreError().
    std::exception_ptr error;
};

// Wraps a coordinator task so its outcome lands in an Ended. The returned task must be kept alive,
// which the fixture's tasks vector does, until it has run.
template <typename T>
QCoro::Task<> into(QCoro::Task<T> task, Ended<T>& ended) {
    try {
        ended.value = co_await task;
    } catch (...) {
        ended.error = std::current_exception();
    }
    ended.done = true;
}

// For tasks without a result, a normal end is recorded as the value true.
QCoro::Task<> into(QCoro::Task<> task, Ended<bool>& ended) {
    try {
        co_await task;
        ended.value = true;
    } catch (...) {
        ended.error = std::current_exception();
    }
    ended.done = true;
}

template <typename T>
std::string failure(const Ended<T>& ended) {
    // No error gives the empty string, which is what the tests compare against an error-free
    // operation.
    if (!ended.error) return "";
    try {
        std::rethrow_exception(ended.error);
    } catch (const std::exception& error) {
        return error.what();
    }
}

// Only a RestoreError yields a kind; any other exception gives nullopt. This lets a test tell the
// coordinator's own refusals from errors passed through from a file or the runner.
template <typename T>
std::optional<RestoreError::Kind> restoreError(const Ended<T>& ended) {
    if (!ended.error) return std::nullopt;
    try {
        std::rethrow_exception(ended.error);
    } catch (const RestoreError& error) {
        return error.kind;
    } catch (...) {
    }
    return std::nullopt;
}

// History kinds in their recorded order, so a test can compare the whole sequence at once.
std::vector<Kind> kinds(const std::vector<SyncHistoryEntry>& history) {
    std::vector<Kind> found;
    for (const SyncHistoryEntry& entry : history) found.push_back(entry.kind);
    return found;
}

class BackupsTest : public ::testing::Test {
protected:
    // Set in the constructor, before any test calls start(), so every coordinator built here is
    // made with it.
    BackupsTest() { bed.stubRuns = false; }

    // The defaults are written before bed.start(), which may be called again in a test to start a
    // new coordinator over the same stored defaults. loadSafari is pointed at the fixture's safari
    // member, so resetting that member makes Safari unreadable from then on.
    SyncCoordinator& start(const std::string& reference, const std::vector<std::string>& targets) {
        bed.defaults().setString("syncReference", reference);
        bed.defaults().setStringList("syncTargets", targets);
        SyncCoordinator& sync = bed.start();
        sync.loadSafari = [this] { return safari; };
        return sync;
    }
    // The coordinator from the latest start().
    SyncCoordinator& sync() { return *bed.coordinator; }

    // Each profile connects as "c-" plus its name; the clock then moves a minute on.
    void connect(const std::vector<std::string>& profiles) {
        for (const std::string& profile : profiles) bed.bed.hello("c-" + profile, profile);
        bed.bed.clock.advance(1min);
    }

    // An ordinary backup of the profile's tree, a day old.
    SyncCoordinator::BackupItem backupOf(const std::string& profile) {
        // The backup is dated a day before the coordinator's now and saved without a Safari
        // companion, with standard retention and a UTC calendar. The item's last two fields, false
        // and no name, are the ones the delete test sets to true and a name for a snapshot.
        Date date = sync().now() - 24h;
        std::filesystem::path url = sync().backupStore().save(ChromeBookmarks::fromJson(bed.tree), std::nullopt, profile,
                                                              date, BackupRetention::standard(), DayCalendar("UTC"));
        return {url, date, false, std::nullopt};
    }

    testing::CoordinatorTestbed bed;
    // One-bookmark Favorites folder that loadSafari returns while it is set.
    std::optional<SafariBookmarks> safari =
        SafariBookmarks(BookmarkNode::folder("bar", "Favorites", {BookmarkNode::bookmark("s1", "A", "https://a/")}));
    // Tasks made by into() are kept here so they survive until bed.finish() runs them out.
    std::vector<QCoro::Task<>> tasks;  // kept until their end
};

// Profile R is the reference, so its snapshot has the tree alone. A's snapshot, as a target of R,
// also carries a Safari copy made from the reference tree by SafariBookmarks::fromReference.
TEST_F(BackupsTest, ASnapshotCarriesACopyOfTheReferenceOnlyWhenAnotherOneCanBeRead) {
    start("profile:R", {"A"});
    connect({"R", "A"});
    Ended<bool> own;
    tasks.push_back(into(sync().saveSnapshot("R", "Before the move"), own));
    bed.finish();
    ASSERT_TRUE(own.done);
    ASSERT_FALSE(own.error) << failure(own);
    std::vector<std::filesystem::path> saved = sync().backupStore().backups("R");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(sync().backupStore().snapshotName(saved[0]), "Before the move");
    EXPECT_FALSE(sync().backupStore().safariBackup(saved[0])) << "the profile is its own reference";
    EXPECT_EQ(sync().backupStore().load(saved[0]), ChromeBookmarks::fromJson(bed.tree));

    Ended<bool> target;
    tasks.push_back(into(sync().saveSnapshot("A", "Target"), target));
    bed.finish();
    ASSERT_FALSE(target.error) << failure(target);
    saved = sync().backupStore().backups("A");
    ASSERT_EQ(saved.size(), 1u);
    ASSERT_TRUE(sync().backupStore().safariBackup(saved[0]));
    EXPECT_EQ(sync().backupStore().loadSafari(*sync().backupStore().safariBackup(saved[0])),
              *SafariBookmarks::fromReference(ChromeBookmarks::fromJson(bed.tree)));
}

// With Safari as the reference, A's snapshot carries the Safari bookmarks loadSafari returned.
// Once they can't be read, B's snapshot is still saved, without a companion, and the reference
// status turns to needsSafari.
TEST_F(BackupsTest, ASnapshotOfATargetOfSafariCarriesSafariWhenReadable) {
    start("safari", {"A", "B"});
    connect({"A", "B"});
    Ended<bool> readable;
    tasks.push_back(into(sync().saveSnapshot("A", "One"), readable));
    bed.finish();
    ASSERT_FALSE(readable.error) << failure(readable);
    std::filesystem::path first = sync().backupStore().backups("A").at(0);
    ASSERT_TRUE(sync().backupStore().safariBackup(first));
    EXPECT_EQ(sync().backupStore().loadSafari(*sync().backupStore().safariBackup(first)), *safari);

    safari.reset();
    Ended<bool> unreadable;
    tasks.push_back(into(sync().saveSnapshot("B", "Two"), unreadable));
    bed.finish();
    ASSERT_FALSE(unreadable.error) << failure(unreadable);
    EXPECT_FALSE(sync().backupStore().safariBackup(sync().backupStore().backups("B").at(0)));
    EXPECT_EQ(sync().referenceStatus(), SyncCoordinator::ReferenceStatus::needsSafari());
}

TEST_F(BackupsTest, AnUnconnectedProfileIsRefusedBeforeAnyFileIsRead) {
    start("safari", {"A"});
    // Points at a file that was never written, so any attempt to read it would fail.
    SyncCoordinator::BackupItem missing{bed.bed.folder / "support/backups/chrome-A-none.json", sync().now(), false, {}};
    Ended<SyncSummary> preview;
    Ended<SyncSummary> restore;
    Ended<bool> snapshot;
    tasks.push_back(into(sync().previewRestore(missing, "A"), preview));
    tasks.push_back(into(sync().restore(missing, "A"), restore));
    tasks.push_back(into(sync().saveSnapshot("A", "x"), snapshot));
    bed.finish();
    // While A is not connected, preview, restore and snapshot all end with the same message, and
    // the restore's refusal is a RestoreError of kind notConnected. None of them leaves the
    // coordinator busy.
    for (const std::string& text : {failure(preview), failure(restore), failure(snapshot)}) {
        EXPECT_EQ(text, "The profile isn't connected: open its browser with that profile");
    }
    EXPECT_EQ(restoreError(restore), RestoreError::Kind::notConnected);
    EXPECT_FALSE(sync().isBusy());

    // Once A is connected, the preview gets as far as the missing file. Its error then comes from
    // the file and is not a RestoreError.
    connect({"A"});
    Ended<SyncSummary> unreadable;
    tasks.push_back(into(sync().previewRestore(missing, "A"), unreadable));
    bed.finish();
    EXPECT_TRUE(unreadable.error);
    EXPECT_FALSE(restoreError(unreadable)) << "the file's own error";
}

TEST_F(BackupsTest, APreviewCountsWithoutWritingOrFlaggingAnything) {
    start("safari", {"A"});
    connect({"A"});
    SyncCoordinator::BackupItem item = backupOf("A");
    // The runner's plan supplies the summary the preview should return unchanged.
    bed.runner.plan.summary = SyncSummary{1, 2, 3, 4};
    Ended<SyncSummary> preview;
    tasks.push_back(into(sync().previewRestore(item, "A"), preview));
    // A preview never marks the coordinator busy, even before it has run.
    EXPECT_FALSE(sync().isBusy());
    bed.finish();
    ASSERT_FALSE(preview.error) << failure(preview);
    EXPECT_EQ(preview.value, (SyncSummary{1, 2, 3, 4}));
    // One restorePlan call and no restore call. There is no history entry, and the backup count
    // stays at one, so no further backup was written.
    EXPECT_EQ(bed.runner.profilesOf("restorePlan").size(), 1u);
    EXPECT_TRUE(bed.runner.callsOf("restore").empty());
    EXPECT_TRUE(sync().history().empty());
    EXPECT_EQ(sync().backupStore().backups("A").size(), 1u);

    // A planning failure in the runner reaches the caller with its own text.
    bed.runner.planFailure =
        std::make_exception_ptr(SyncRunError::planningFailed(SyncPlanningError::missingChromeFolder(ChromeFolderType::other)));
    Ended<SyncSummary> refused;
    tasks.push_back(into(sync().previewRestore(item, "A"), refused));
    bed.finish();
    EXPECT_EQ(failure(refused), SyncRunError::planningFailed(SyncPlanningError::missingChromeFolder(ChromeFolderType::other)).what());
}

TEST_F(BackupsTest, ARestoreIsRecordedThenPausesAndRequestsMeanwhileAreDropped) {
    start("safari", {"A"});
    connect({"A"});
    SyncCoordinator::BackupItem item = backupOf("A");
    bed.runner.willRestore("A", SyncSummary{0, 0, 0, 0});
    bool busyDuring = false;
    // This hook runs inside the runner's call, so it sees the coordinator in the middle of the
    // restore; the sync it requests there must be dropped.
    bed.runner.during = [&](const auto& call) {
        if (call.operation != "restore") return;
        busyDuring = sync().isBusy() && sync().restoring();
        sync().requestSync("periodic check");
    };
    Ended<SyncSummary> restore;
    tasks.push_back(into(sync().restore(item, "A"), restore));
    bed.finish();
    ASSERT_FALSE(restore.error) << failure(restore);
    // An empty summary still counts as a restore: it is recorded and followed by a pause.
    EXPECT_EQ(restore.value, SyncSummary{}) << "nothing to change is still a restore";
    EXPECT_TRUE(busyDuring);
    EXPECT_FALSE(sync().restoring());
    EXPECT_FALSE(sync().isBusy());
    EXPECT_EQ(kinds(sync().history()), (std::vector<Kind>{Kind::restored, Kind::paused}));
    const SyncHistoryEntry& restored = sync().history()[0];
    EXPECT_EQ(restored.profile, "A");
    EXPECT_EQ(restored.summary, SyncSummary{});
    // The restored entry's detail is the backup's date as formatDate writes it.
    EXPECT_EQ(restored.detail, SyncCoordinator::formatDate(item.date));
    EXPECT_EQ(sync().pausedUntil(), SyncCoordinator::distantFuture());
    // The sync requested during the restore neither ran nor was kept for later.
    EXPECT_TRUE(bed.runner.callsOf("run").empty());
    EXPECT_FALSE(sync().rerunRequested());
    EXPECT_EQ(sync().unfinishedRestore(), std::nullopt);
    EXPECT_FALSE(bed.defaults().contains("unfinishedRestore"));
}

TEST_F(BackupsTest, AFailedRestorePausesOnlyOnceItBeganWritingTheProfile) {
    start("safari", {"A"});
    connect({"A"});
    SyncCoordinator::BackupItem item = backupOf("A");
    SyncRunError stopped = SyncRunError::applyFailed("Can't find parent");
    bed.runner.during = [&](const auto& call) {
        if (call.operation == "restore") sync().requestSync("periodic check");
    };
    // Before writing, the runner's error is passed on unchanged, with no pause, no history and no
    // unfinishedRestore mark. After writing began, the error becomes RestoreError::unfinished,
    // syncing pauses with no end, and the mark "A" is kept both in the coordinator and in the
    // defaults.
    for (bool beganWriting : {false, true}) {
        SCOPED_TRACE(beganWriting ? "after it began writing" : "before it wrote");
        bed.runner.restoreBeginsWriting = beganWriting;
        bed.runner.willFailRestore("A", stopped);
        Ended<SyncSummary> restore;
        tasks.push_back(into(sync().restore(item, "A"), restore));
        bed.finish();
        EXPECT_FALSE(sync().restoring());
        EXPECT_FALSE(sync().isBusy());
        EXPECT_TRUE(bed.runner.callsOf("run").empty()) << "the request was dropped, not deferred";
        if (!beganWriting) {
            EXPECT_EQ(failure(restore), stopped.what()) << "passed on unchanged";
            EXPECT_TRUE(sync().history().empty());
            EXPECT_FALSE(sync().pausedUntil());
            EXPECT_FALSE(bed.defaults().contains("unfinishedRestore")) << "the profile is as it was";
            continue;
        }
        EXPECT_EQ(restoreError(restore), RestoreError::Kind::unfinished);
        EXPECT_EQ(failure(restore), "The restore did not finish: the browser stopped a change: Can't find parent. "
                                    "Syncing is paused until you resume it from the menu.");
        EXPECT_EQ(kinds(sync().history()), std::vector<Kind>{Kind::paused}) << "the pause's own entry, nothing more";
        EXPECT_EQ(sync().pausedUntil(), SyncCoordinator::distantFuture());
        EXPECT_EQ(sync().unfinishedRestore(), "A");
        EXPECT_EQ(bed.defaults().string("unfinishedRestore"), "A");
        // A later request still does not run, because the pause lasts until resume().
        sync().requestSync("periodic check");
        bed.finish();
        EXPECT_TRUE(bed.runner.callsOf("run").empty()) << "paused until resumed";
    }
}

TEST_F(BackupsTest, ARestoreCutShortAfterItsFirstBatchLeavesTheNextStartPausedUntilResumed) {
    start("safari", {"A"});
    connect({"A"});
    SyncCoordinator::BackupItem item = backupOf("A");
    bed.runner.restoreBeginsWriting = true;
    std::optional<std::string> storedWhileWriting;
    bed.runner.during = [&](const auto& call) {
        // Reads the defaults while the runner is writing, to show the mark is stored before the
        // first batch is sent.
        if (call.operation == "restore") storedWhileWriting = bed.defaults().string("unfinishedRestore");
    };
    Ended<SyncSummary> cut;
    tasks.push_back(into(sync().restore(item, "A"), cut));
    bed.settle();
    // The runner sends its first batch; the application ends before it hears back.
    bed.pool.runAll();
    EXPECT_EQ(storedWhileWriting, "A") << "stored before anything was sent";

    // The new coordinator finds the stored mark and starts paused with no end, so the refresh
    // below does not run.
    SyncCoordinator& restarted = start("safari", {"A"});
    EXPECT_EQ(restarted.unfinishedRestore(), "A");
    EXPECT_EQ(restarted.pausedUntil(), SyncCoordinator::distantFuture());
    restarted.requestSync("refresh");
    bed.finish();
    EXPECT_TRUE(bed.runner.callsOf("run").empty()) << "nothing syncs from the half-restored profile";

    // Restored again to the end: the restore is no longer unfinished, and
    // syncing stays paused as after any restore.
    bed.runner.during = nullptr;
    // A full restore clears the mark, but the pause that follows any restore remains.
    Ended<SyncSummary> again;
    tasks.push_back(into(restarted.restore(item, "A"), again));
    bed.finish();
    ASSERT_FALSE(again.error) << failure(again);
    EXPECT_EQ(restarted.unfinishedRestore(), std::nullopt);
    EXPECT_FALSE(bed.defaults().contains("unfinishedRestore"));
    EXPECT_EQ(restarted.pausedUntil(), SyncCoordinator::distantFuture());

    // Only resume() clears that pause, and a sync starts at once.
    restarted.resume();
    EXPECT_FALSE(restarted.pausedUntil());
    EXPECT_TRUE(restarted.isBusy()) << "the resume's sync starts";
}

struct PauseEnd {
    const char* name;
    // true pauses for one hour that the clock then passes; false pauses with no end and ends by
    // resume().
    bool timed;                            // paused for an hour, which passes; else resumed by hand
    // When set, this mark is stored before start, which then starts paused on its own, so no pause
    // is called.
    std::optional<std::string> earlier;    // another profile's restore left unfinished before
};

// The pause ends while the restore writes: syncing may go on once it is
// done, but a crash before then must still find the mark.
TEST_F(BackupsTest, APauseEndingDuringARestoreLeavesItsMarkUntilItEnds) {
    // Each case clears both stored keys and starts a new coordinator, so the cases don't carry
    // state into each other.
    for (const PauseEnd& end : std::vector<PauseEnd>{{"resumed by hand", false, std::nullopt},
                                                     {"an hour's pause ends", true, std::nullopt},
                                                     {"resumed by hand after another unfinished restore", false, "B"}}) {
        SCOPED_TRACE(end.name);
        bed.defaults().remove("pausedUntil");
        bed.defaults().remove("unfinishedRestore");
        if (end.earlier) bed.defaults().setString("unfinishedRestore", *end.earlier);
        start("safari", {"A"});
        connect({"A"});
        SyncCoordinator::BackupItem item = backupOf("A");
        if (!end.earlier) sync().pause(end.timed ? std::optional(sync().now() + 1h) : std::nullopt);
        ASSERT_TRUE(sync().pausedUntil());
        // The restore is set to fail before it writes anything, so the mark only has to last while
        // it runs.
        bed.runner.restoreBeginsWriting = false;
        bed.runner.willFailRestore("A", SyncRunError::applyFailed("Can't find parent"));
        Ended<SyncSummary> restore;
        tasks.push_back(into(sync().restore(item, "A"), restore));
        bed.settle();
        // The restore is still in progress after settle(), so the pause ends while it runs.
        ASSERT_TRUE(sync().restoring());

        if (end.timed) {
            bed.bed.clock.advance(1h);
            bed.settle();
        } else {
            sync().resume();
        }
        // The pause is gone, but the mark now names A, in place of B in the third case, so a crash
        // at this point would restart paused.
        EXPECT_FALSE(sync().pausedUntil());
        EXPECT_EQ(sync().unfinishedRestore(), "A");
        EXPECT_EQ(bed.defaults().string("unfinishedRestore"), "A") << "a crash now leaves the next start paused";

        // It ends before writing anything: no mark is left, the earlier one
        // went with the pause.
        bed.finish();
        ASSERT_TRUE(restore.done);
        EXPECT_TRUE(restore.error) << "it failed before writing";
        EXPECT_EQ(sync().unfinishedRestore(), std::nullopt);
        EXPECT_FALSE(bed.defaults().contains("unfinishedRestore"));
        EXPECT_FALSE(sync().pausedUntil());
        EXPECT_FALSE(start("safari", {"A"}).pausedUntil()) << "the next start";
    }
}

TEST_F(BackupsTest, OnlyResumingEndsThePauseOfAnUnfinishedRestore) {
    // Also when a pause for an hour was stored before it.
    Date inAnHour = bed.bed.clock.wallTime() + 1h;
    // pausedUntil is stored as seconds since the epoch, as a double. Together with the stored
    // mark, start treats the pause as having no end and sets no timer for it.
    bed.defaults().setNumber("pausedUntil", std::chrono::duration<double>(inAnHour.time_since_epoch()).count());
    bed.defaults().setString("unfinishedRestore", "A");
    SyncCoordinator& sync = start("safari", {"A"});
    EXPECT_EQ(sync.pausedUntil(), SyncCoordinator::distantFuture());
    EXPECT_TRUE(bed.bed.clock.waiting(ClockKind::continuous).empty()) << "no timer ends it";
    // Resuming clears both the pause and the mark and records a single resumed entry; a restart
    // afterwards is not paused.
    sync.resume();
    EXPECT_EQ(sync.unfinishedRestore(), std::nullopt);
    EXPECT_FALSE(bed.defaults().contains("unfinishedRestore"));
    EXPECT_FALSE(sync.pausedUntil());
    EXPECT_EQ(kinds(sync.history()), std::vector<Kind>{Kind::resumed});

    SyncCoordinator& restarted = start("safari", {"A"});
    EXPECT_FALSE(restarted.pausedUntil());
}

TEST_F(BackupsTest, ARestoreIsRefusedWhileASyncOrACleanupRemovalRuns) {
    start("safari", {"A"});
    connect({"A"});
    SyncCoordinator::BackupItem item = backupOf("A");
    Ended<SyncSummary> duringSync;
    bed.runner.during = [&](const auto& call) {
        // Started from inside the run, the restore finds a sync under way and is refused as busy
        // without reaching the runner.
        if (call.operation == "run") tasks.push_back(into(sync().restore(item, "A"), duringSync));
    };
    sync().requestSync("manual");
    bed.finish();
    ASSERT_TRUE(duringSync.done);
    EXPECT_EQ(restoreError(duringSync), RestoreError::Kind::busy);
    EXPECT_EQ(failure(duringSync), "A sync is under way: try again in a moment.");
    EXPECT_TRUE(bed.runner.callsOf("restore").empty());

    // beginRestore sets the same restoring flag a cleanup removal sets; a restore asked for
    // meanwhile is refused as busy at once, before any turn is run.
    sync().beginRestore();
    Ended<SyncSummary> duringRemoval;
    tasks.push_back(into(sync().restore(item, "A"), duringRemoval));
    EXPECT_EQ(restoreError(duringRemoval), RestoreError::Kind::busy);
    EXPECT_TRUE(sync().restoring()) << "the other's flag is left alone";
    // Balances the beginRestore above so the coordinator is not left marked as restoring.
    sync().endRestore();
}

TEST_F(BackupsTest, DeletingRemovesASnapshotAndLeavesAnOrdinaryBackup) {
    start("safari", {"A"});
    connect({"A"});
    SyncCoordinator::BackupItem ordinary = backupOf("A");
    Ended<bool> saved;
    tasks.push_back(into(sync().saveSnapshot("A", "Named"), saved));
    bed.finish();
    ASSERT_FALSE(saved.error) << failure(saved);
    std::vector<std::filesystem::path> backups = sync().backupStore().backups("A");
    ASSERT_EQ(backups.size(), 2u);
    // The order of backups() is not relied on; the snapshot is whichever file is not the ordinary
    // one.
    std::filesystem::path snapshot = backups[0] == ordinary.url ? backups[1] : backups[0];
    std::optional<std::filesystem::path> companion = sync().backupStore().safariBackup(snapshot);
    ASSERT_TRUE(companion);

    // Deleting an ordinary backup's item leaves its file in place. Deleting the snapshot's item
    // removes both the snapshot and its Safari companion, leaving only the ordinary file.
    sync().deleteSnapshot(ordinary);
    EXPECT_TRUE(std::filesystem::exists(ordinary.url));
    sync().deleteSnapshot({snapshot, sync().now(), true, "Named"});
    EXPECT_FALSE(std::filesystem::exists(snapshot));
    EXPECT_FALSE(std::filesystem::exists(*companion));
    EXPECT_EQ(sync().backupStore().backups("A"), std::vector<std::filesystem::path>{ordinary.url});
}

}  // namespace
}  // namespace quendral
