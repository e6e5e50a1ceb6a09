/*
 * Tests how SyncCoordinator turns requests into runs. A run starts on the next event-loop turn,
 * and requests during a run fold into one rerun. Pauses, timed or indefinite, survive a restart,
 * and a restore in progress holds runs back. After a quiet spell, freed memory is given back on
 * the pool, and destroying the coordinator stops its timers. Only some profile events ask for a
 * sync. CoordinatorTestbed records each run's consents in bed.runs and each logged request reason
 * in bed.requests().
 */
#include "app/coordination/sync_coordinator.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/coordination/awaitables.h"
#include "tests/support/coordination/coordinator_testbed.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
using Kind = SyncHistoryEntry::Kind;

// Reduces history to its kinds so whole sequences compare in one assertion.
std::vector<Kind> kinds(const std::vector<SyncHistoryEntry>& history) {
    std::vector<Kind> result;
    for (const SyncHistoryEntry& entry : history) result.push_back(entry.kind);
    return result;
}

// The coordinator's state when "manual" is requested, and what follows.
struct RequestCase {
    std::string name{};
    bool running = false;
    std::optional<Clock::Duration> pausedFor{};  // from now; not above zero: ended
    bool restoring = false;
    Strings requests{};        // as logged, before the next turn
    std::size_t runsAfter = 0;  // runs started once everything settled (a run under way counts)
    // Whether rerunRequested is true right after the "manual" request.
    bool rerunMarked{};
    std::vector<Kind> entries{};  // history entries written by the request
};

void PrintTo(const RequestCase& c, std::ostream* out) {
    *out << c.name;
}

class RequestStateTest : public ::testing::TestWithParam<RequestCase> {
protected:
    testing::CoordinatorTestbed bed;
};

// Puts the coordinator in one state, sends "manual", then lets up to three 30-second steps pass so
// every run and rerun ends.
TEST_P(RequestStateTest, OneRequestInEachState) {
    const RequestCase& c = GetParam();
    bed.runLength = 10s;
    SyncCoordinator& sync = bed.start();
    // A "refresh" run is settled into its 10-second body, so "manual" arrives mid-run.
    if (c.running) {
        sync.requestSync("refresh");
        bed.settle();
    }
    // An end not after now: the timed resume is due but has not run yet.
    if (c.pausedFor) sync.pause(sync.now() + *c.pausedFor);
    if (c.restoring) sync.beginRestore();
    std::size_t entriesBefore = sync.history().size();
    // Cleared so requests() holds only what "manual" and its effects log.
    bed.log.lines.clear();

    sync.requestSync("manual");
    EXPECT_EQ(bed.requests(), c.requests);
    EXPECT_EQ(sync.rerunRequested(), c.rerunMarked);
    // Only the entries written by the request, after those already present.
    std::vector<Kind> written = kinds({sync.history().begin() + static_cast<std::ptrdiff_t>(entriesBefore), sync.history().end()});
    EXPECT_EQ(written, c.entries);

    if (c.restoring) sync.endRestore();
    for (int turn = 0; turn < 3; ++turn) {
        bed.settle();
        bed.bed.clock.advance(30s);
    }
    bed.settle();
    EXPECT_EQ(bed.runs.size(), c.runsAfter);
    EXPECT_FALSE(sync.running());
    EXPECT_FALSE(sync.isBusy());
}

// A running coordinator marks a rerun and ends with two runs. An open pause or a restore in
// progress gives none, even after endRestore. A pause whose end has come is resumed by the request
// itself, which logs "resumed" and writes a resumed entry. Under a restore, that resume still
// starts no run. A pause during a run keeps the run but marks no rerun.
INSTANTIATE_TEST_SUITE_P(
    Table, RequestStateTest,
    ::testing::Values(
        RequestCase{.name = "idle", .requests = {"manual"}, .runsAfter = 1, .rerunMarked = false},
        RequestCase{.name = "running", .running = true, .requests = {"manual"}, .runsAfter = 2, .rerunMarked = true},
        RequestCase{.name = "paused", .pausedFor = 10min, .requests = {"manual"}, .runsAfter = 0, .rerunMarked = false},
        RequestCase{.name = "pauseEnded",
                    .pausedFor = 0s,
                    .requests = {"manual", "resumed"},
                    .runsAfter = 1,
                    .rerunMarked = false,
                    .entries = {Kind::resumed}},
        RequestCase{.name = "restoring", .restoring = true, .requests = {"manual"}, .runsAfter = 0, .rerunMarked = false},
        RequestCase{.name = "restoringAfterPauseEnded",
                    .pausedFor = -1s,
                    .restoring = true,
                    .requests = {"manual", "resumed"},
                    .runsAfter = 0,
                    .rerunMarked = false,
                    .entries = {Kind::resumed}},
        RequestCase{.name = "runningAndPaused",
                    .running = true,
                    .pausedFor = 10min,
                    .requests = {"manual"},
                    .runsAfter = 1,
                    .rerunMarked = false}),
    [](const auto& info) { return info.param.name; });

class RequestsTest : public ::testing::Test {
protected:
    // Each give-back of freed memory adds one to `releases` and says `gives`.
    void countReleases(bool gives) {
        bed.releaseMemory = [this, gives] {
            ++releases;
            return gives;
        };
    }

    testing::CoordinatorTestbed bed;
    int releases = 0;
};

// The request marks running and busy at once and takes pendingConsents, but the run body is called
// only on the next turn. The request during the run marks a rerun, which starts with empty
// consents and logs its own reason.
TEST_F(RequestsTest, TheRunStartsOnTheNextTurnWithTheConsentsOfThatMoment) {
    SyncCoordinator& sync = bed.start();
    sync.pendingConsents["A"].removalsUpTo = 4;
    sync.requestSync("manual");
    EXPECT_TRUE(sync.running());
    EXPECT_TRUE(sync.isBusy());
    EXPECT_TRUE(sync.pendingConsents.empty()) << "taken when the request starts the run";
    EXPECT_TRUE(bed.runs.empty()) << "never inside the request";
    sync.requestSync("periodic check");
    EXPECT_TRUE(sync.rerunRequested());
    bed.settle();
    ASSERT_EQ(bed.runs.size(), 2u);
    EXPECT_EQ(bed.runs[0].at("A").removalsUpTo, 4);
    EXPECT_TRUE(bed.runs[1].empty());
    EXPECT_EQ(bed.requests(), (Strings{"manual", "periodic check", "something changed during the last sync"}));
}

// Five requests during one run give a single rerun. Consents added after them still reach it,
// because they are taken when the rerun starts.
TEST_F(RequestsTest, FiveRequestsDuringARunGiveOneRerunWithTheLaterConsents) {
    bed.runLength = 10s;
    SyncCoordinator& sync = bed.start();
    sync.requestSync("refresh");
    bed.settle();
    for (int i = 0; i < 5; ++i) sync.requestSync("manual");
    sync.pendingConsents["B"].takeOver = true;
    bed.bed.clock.advance(10s);
    bed.settle();
    ASSERT_EQ(bed.runs.size(), 2u);
    EXPECT_TRUE(bed.runs[1].at("B").takeOver);
    EXPECT_FALSE(sync.rerunRequested());
    bed.bed.clock.advance(10s);
    bed.settle();
    EXPECT_EQ(bed.runs.size(), 2u);
    EXPECT_FALSE(sync.isBusy());
    EXPECT_EQ(bed.requests().back(), "something changed during the last sync");
}

// notify is called from the run's tail while isBusy is still true, and the coordinator goes idle
// only afterwards.
TEST_F(RequestsTest, TheRunsTailNotifiesBeforeItGoesIdle) {
    bed.defaults().setStringList("syncTargets", {"A"});
    SyncCoordinator& sync = bed.start();
    bool busyWhenNotified = false;
    sync.notify = [&](const std::string&, const std::string&, const std::string&) { busyWhenNotified = sync.isBusy(); };
    sync.setStatus("A", SyncCoordinator::Status::standby("Office"));
    sync.requestSync("manual");
    bed.settle();
    EXPECT_TRUE(busyWhenNotified);
    EXPECT_FALSE(sync.isBusy());
}

// A run that holds `held` until it ends, as a run holds the reference it
// loaded, and does a step on the pool meanwhile.
QCoro::Task<> holdingRun(std::shared_ptr<int> held, testing::CoordinatorTestbed& bed) {
    // Runs the lambda on the pool and resumes on the main loop.
    async::OnWorker step(bed.pool, bed.bed.main, [held] { return *held; });
    co_await step;
    async::Sleep rest(bed.bed.clock, bed.bed.main, ClockKind::continuous, 10s, TaskHandle());
    co_await rest;
}

// Each run's body holds a shared int until it ends, so the give-back can report whether any run
// still holds memory.
TEST_F(RequestsTest, FreedMemoryIsGivenBackOnceOnThePoolAfterAQuietSpellThatARunPostpones) {
    SyncCoordinator& sync = bed.start();
    std::weak_ptr<int> held;
    std::vector<bool> heldWhenReleasing;
    bed.releaseMemory = [&] {
        heldWhenReleasing.push_back(!held.expired());
        return true;
    };
    sync.runBody = [&](SyncCoordinator::Consents) {
        auto value = std::make_shared<int>(1);
        held = value;
        return holdingRun(std::move(value), bed);
    };
    // One run of 10 seconds. When the coordinator is idle again, the held value must be gone.
    auto runOnce = [&] {
        sync.requestSync("manual");
        bed.settleAll();
        ASSERT_FALSE(held.expired()) << "the run is under way";
        bed.bed.clock.advance(10s);
        bed.settleAll();
        ASSERT_FALSE(sync.isBusy());
        ASSERT_TRUE(held.expired());
    };
    // A burst of runs, each within the quiet spell of the one before: their
    // pages serve the next.
    for (int run = 0; run < 3; ++run) {
        runOnce();
        EXPECT_TRUE(heldWhenReleasing.empty()) << "not at the end of run " << run;
        bed.bed.clock.advance(SyncCoordinator::quietSpell - 1s);
        bed.settleAll();
        EXPECT_TRUE(heldWhenReleasing.empty()) << "the quiet spell has not passed since run " << run;
    }
    // This completes the spell after the third run. The give-back is queued for the pool but not
    // yet called.
    bed.bed.clock.advance(1s);
    EXPECT_TRUE(heldWhenReleasing.empty()) << "never on the main thread";
    bed.settle();
    // The main loop has posted exactly one job to the pool.
    EXPECT_EQ(bed.pool.waiting(), 1u);
    bed.settleAll();
    EXPECT_EQ(heldWhenReleasing, std::vector<bool>{false}) << "once, after the runs let go of what they held";
    bed.bed.clock.advance(10 * SyncCoordinator::quietSpell);
    bed.settleAll();
    EXPECT_EQ(heldWhenReleasing.size(), 1u) << "once for the whole quiet time";

    runOnce();
    bed.bed.clock.advance(SyncCoordinator::quietSpell);
    bed.settleAll();
    EXPECT_EQ(heldWhenReleasing.size(), 2u) << "again after the next run's quiet spell";
    // Each give-back that succeeds logs one line with its duration.
    Strings lines = bed.otherLines();
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) EXPECT_TRUE(line.starts_with("Freed memory given back in ")) << line;
}

// The give-back is posted but waits on the pool while two requests arrive. Neither starts a run or
// makes the coordinator busy. Once it ends, one run serves both and starts its own quiet spell on
// the awake clock.
TEST_F(RequestsTest, ARunAskedForWhileMemoryIsGivenBackStartsOnceItHasEnded) {
    SyncCoordinator& sync = bed.start();
    std::vector<bool> runningWhenReleasing;
    bed.releaseMemory = [&] {
        runningWhenReleasing.push_back(sync.running().has_value());
        return true;
    };
    sync.requestSync("manual");
    bed.settleAll();
    ASSERT_EQ(bed.runs.size(), 1u);
    bed.bed.clock.advance(SyncCoordinator::quietSpell);
    ASSERT_EQ(bed.pool.waiting(), 1u) << "the give-back is posted";

    sync.requestSync("reference profile changed");
    sync.requestSync("manual");
    bed.settle();
    EXPECT_EQ(bed.runs.size(), 1u) << "no run while the pool gives memory back";
    EXPECT_FALSE(sync.isBusy());
    bed.settleAll();
    EXPECT_EQ(runningWhenReleasing, std::vector<bool>{false});
    EXPECT_EQ(bed.runs.size(), 2u) << "one run for both requests, once the give-back ended";
    EXPECT_EQ(bed.requests().back(), "asked for while freed memory was given back");
    EXPECT_EQ(bed.bed.clock.waiting(ClockKind::awake), std::vector<Clock::Duration>{SyncCoordinator::quietSpell})
        << "that run starts a quiet spell of its own";
}

// releaseMemory returns false: it is still called once, but no line is logged.
TEST_F(RequestsTest, ARunWhoseAllocatorCannotGiveMemoryBackSaysNothingOfIt) {
    countReleases(false);
    SyncCoordinator& sync = bed.start();
    sync.requestSync("manual");
    bed.settleAll();
    bed.bed.clock.advance(SyncCoordinator::quietSpell);
    bed.settleAll();
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(bed.otherLines(), Strings{});
}

// Destroying the coordinator cancels the awake-clock quiet spell, so releaseMemory is never
// called.
TEST_F(RequestsTest, ACoordinatorDestroyedDuringTheQuietSpellGivesNothingBackLater) {
    countReleases(true);
    SyncCoordinator& sync = bed.start();
    sync.requestSync("manual");
    bed.settleAll();
    ASSERT_EQ(bed.bed.clock.waiting(ClockKind::awake).size(), 1u);
    bed.coordinator.reset();
    EXPECT_TRUE(bed.bed.clock.waiting(ClockKind::awake).empty());
    bed.bed.clock.advance(2 * SyncCoordinator::quietSpell);
    bed.settleAll();
    EXPECT_EQ(releases, 0);
}

// Destroying the coordinator mid-run removes the run's hour-long continuous sleep.
TEST_F(RequestsTest, ADestroyedCoordinatorsRunEndsWithoutIt) {
    bed.runLength = 1h;
    SyncCoordinator& sync = bed.start();
    sync.requestSync("manual");
    bed.settle();
    ASSERT_EQ(bed.runs.size(), 1u);
    bed.coordinator.reset();
    bed.settle();
    EXPECT_TRUE(bed.bed.clock.waiting(ClockKind::continuous).empty());
}

// An open pause stores the number shown under "pausedUntil" and reads back as distantFuture. Its
// paused entry has no detail or profile. After a restart a year later it still holds without any
// timer, and resume clears the key, writes resumed and requests a run.
TEST_F(RequestsTest, PauseUntilResumedSurvivesARestartWithoutATimer) {
    SyncCoordinator& sync = bed.start();
    sync.pause(std::nullopt);
    EXPECT_EQ(bed.defaults().number("pausedUntil"), 64092211200.0);
    EXPECT_EQ(sync.pausedUntil(), SyncCoordinator::distantFuture());
    ASSERT_EQ(sync.history().size(), 1u);
    EXPECT_EQ(sync.history()[0].kind, Kind::paused);
    EXPECT_FALSE(sync.history()[0].detail);
    EXPECT_FALSE(sync.history()[0].profile);

    bed.bed.clock.sleep(24h * 365);
    SyncCoordinator& restarted = bed.start();
    EXPECT_EQ(restarted.pausedUntil(), SyncCoordinator::distantFuture());
    EXPECT_TRUE(bed.bed.clock.waiting(ClockKind::continuous).empty());
    restarted.requestSync("refresh");
    bed.settle();
    EXPECT_TRUE(bed.runs.empty());

    restarted.resume();
    EXPECT_FALSE(restarted.pausedUntil());
    EXPECT_FALSE(bed.defaults().contains("pausedUntil"));
    EXPECT_EQ(kinds(restarted.history()), (std::vector<Kind>{Kind::paused, Kind::resumed}));
    bed.settle();
    EXPECT_EQ(bed.runs.size(), 1u);
    EXPECT_EQ(bed.requests().back(), "resumed");
}

// A timed pause stores its end as seconds since the epoch, and its history detail is the formatted
// end. Restarting after that end leaves the coordinator unpaused with no resumed entry. The stored
// value is left in place, and runs are allowed again.
TEST_F(RequestsTest, ATimedPauseThatEndedWhileNotRunningEndsQuietly) {
    SyncCoordinator& sync = bed.start();
    Date end = sync.now() + 1h;
    sync.pause(end);
    ASSERT_EQ(sync.history().back().detail, SyncCoordinator::formatDate(end));
    double stored = *bed.defaults().number("pausedUntil");
    EXPECT_EQ(stored, std::chrono::duration<double>(end.time_since_epoch()).count());

    bed.coordinator.reset();
    bed.settle();
    bed.bed.clock.sleep(2h);
    SyncCoordinator& restarted = bed.start();
    EXPECT_FALSE(restarted.pausedUntil());
    EXPECT_EQ(kinds(restarted.history()), std::vector<Kind>{Kind::paused}) << "no resumed entry at start";
    EXPECT_EQ(bed.defaults().number("pausedUntil"), stored) << "the stored value stays";
    restarted.requestSync("refresh");
    bed.settle();
    EXPECT_EQ(bed.runs.size(), 1u);
}

// Time passed by advance and by sleep both count: after 59 minutes the pause holds, and the last
// minute resumes it and requests a run.
TEST_F(RequestsTest, ATimedPauseResumesOnTheContinuousClock) {
    SyncCoordinator& sync = bed.start();
    sync.pause(sync.now() + 1h);
    bed.bed.clock.advance(30min);
    bed.bed.clock.sleep(29min);
    EXPECT_TRUE(sync.pausedUntil());
    bed.bed.clock.sleep(1min);
    EXPECT_FALSE(sync.pausedUntil());
    EXPECT_EQ(kinds(sync.history()), (std::vector<Kind>{Kind::paused, Kind::resumed}));
    bed.settle();
    EXPECT_EQ(bed.requests(), Strings{"resumed"});
    EXPECT_EQ(bed.runs.size(), 1u);
}

// The second timed pause leaves one continuous wait of 3 hours, and an open pause removes the
// timer altogether.
TEST_F(RequestsTest, ASecondPauseReplacesTheTimer) {
    SyncCoordinator& sync = bed.start();
    sync.pause(sync.now() + 1h);
    sync.pause(sync.now() + 3h);
    EXPECT_EQ(kinds(sync.history()), (std::vector<Kind>{Kind::paused, Kind::paused}));
    EXPECT_EQ(bed.bed.clock.waiting(ClockKind::continuous), std::vector<Clock::Duration>{3h});
    bed.bed.clock.advance(2h);
    bed.settle();
    EXPECT_TRUE(sync.pausedUntil());
    sync.pause(std::nullopt);
    EXPECT_TRUE(bed.bed.clock.waiting(ClockKind::continuous).empty());
    bed.settle();
    EXPECT_EQ(sync.pausedUntil(), SyncCoordinator::distantFuture());
}

// An end already past is not cleared inside pause; the resume happens on the next turn.
TEST_F(RequestsTest, APauseWhoseEndHasPassedResumesOnTheNextTurn) {
    SyncCoordinator& sync = bed.start();
    sync.pause(sync.now() - 1min);
    EXPECT_TRUE(sync.pausedUntil());
    bed.settle();
    EXPECT_FALSE(sync.pausedUntil());
    EXPECT_EQ(bed.requests(), Strings{"resumed"});
}

TEST_F(RequestsTest, ResumeWhenNotPausedDoesNothing) {
    SyncCoordinator& sync = bed.start();
    sync.resume();
    bed.settle();
    EXPECT_TRUE(sync.history().empty());
    EXPECT_TRUE(bed.log.lines.empty());
}

// Pausing during a run lets that run finish, and no further run follows.
TEST_F(RequestsTest, APauseDoesNotStopARunUnderWay) {
    bed.runLength = 10s;
    SyncCoordinator& sync = bed.start();
    sync.requestSync("manual");
    bed.settle();
    sync.pause(std::nullopt);
    EXPECT_TRUE(sync.running());
    bed.bed.clock.advance(10s);
    bed.settle();
    EXPECT_FALSE(sync.running());
    EXPECT_EQ(bed.runs.size(), 1u);
}

// A profile event -> the request it makes.
struct ProfileEventCase {
    std::string name;
    std::optional<std::string> reference;
    Strings twoWay;
    std::string profile;
    Strings requests;
};

void PrintTo(const ProfileEventCase& c, std::ostream* out) {
    *out << c.name;
}

class ProfileChangedTest : public ::testing::TestWithParam<ProfileEventCase> {
protected:
    testing::CoordinatorTestbed bed;
};

// Two targets A and B, an optional reference and a list of two-way targets; one profile event,
// then the logged requests.
TEST_P(ProfileChangedTest, OnlyTheReferenceAndTwoWayTargetsAskForASync) {
    const ProfileEventCase& c = GetParam();
    bed.defaults().setStringList("syncTargets", {"A", "B"});
    if (c.reference) bed.defaults().setString("syncReference", *c.reference);
    bed.defaults().setStringList("twoWayTargets", c.twoWay);
    bed.start().profileChanged(c.profile);
    EXPECT_EQ(bed.requests(), c.requests);
}

// A change to the reference profile always asks for a sync. A change to a listed two-way target
// asks only when it is a target and the reference is a profile. All other profiles are ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, ProfileChangedTest,
    ::testing::Values(
        ProfileEventCase{"reference", "profile:R", {}, "R", {"reference profile changed"}},
        ProfileEventCase{"twoWayTarget", "profile:R", {"A"}, "A", {"two-way profile changed"}},
        ProfileEventCase{"oneWayTarget", "profile:R", {"A"}, "B", {}},
        ProfileEventCase{"twoWayWithSafari", "safari", {"A"}, "A", {}},
        ProfileEventCase{"twoWayListedNotATarget", "profile:R", {"Z"}, "Z", {}},
        ProfileEventCase{"stranger", "profile:R", {}, "X", {}}),
    [](const auto& info) { return info.param.name; });

// An unrelated profile changes nothing. Duplicating target A removes it from the stored targets.
// Duplicating reference R clears the stored reference and resets each remaining target's state to
// the default, while the target list stays.
TEST_F(RequestsTest, ADuplicatedProfileLeavesTheTargetsAndTheReference) {
    bed.defaults().setStringList("syncTargets", {"A"});
    bed.defaults().setString("syncReference", "profile:R");
    SyncCoordinator& sync = bed.start();
    sync.profileDuplicated("X");
    EXPECT_TRUE(bed.requests().empty());

    sync.profileDuplicated("A");
    EXPECT_TRUE(sync.targets().empty());
    EXPECT_EQ(bed.defaults().stringList("syncTargets"), Strings{});
    EXPECT_EQ(bed.requests(), Strings{"targets changed"});

    sync.setTargets({"B"});
    sync.setStatus("B", SyncCoordinator::Status::offline());
    bed.log.lines.clear();
    sync.profileDuplicated("R");
    EXPECT_FALSE(sync.reference());
    EXPECT_FALSE(bed.defaults().contains("syncReference"));
    EXPECT_EQ(sync.referenceStatus(), SyncCoordinator::ReferenceStatus::notChosen());
    EXPECT_EQ(sync.state("B"), SyncCoordinator::TargetState{});
    EXPECT_EQ(bed.requests(), Strings{"reference changed"});
    EXPECT_EQ(sync.targets(), Strings{"B"});
}

}  // namespace
}  // namespace quendral
