// The sync task with a scripted runner: what the coordinator asks of each
// runner, and what it makes of the answers.

#include "app/coordination/sync_coordinator.h"

#include <gtest/gtest.h>


#include "core/running/sync_run_error.h"
#include "core/support/atomic_file.h"
#include "tests/support/coordination/coordinator_testbed.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;
using Status = SyncCoordinator::Status;
using Strings = std::vector<std::string>;

// One history entry as the log shows it.
struct Line {
    // Empty when the history entry has no profile, because lines() maps a missing profile or
    // detail to an empty string; tests compare against "" in those places.
    std::string profile;
    std::string kind;
    std::string detail;
    // Defaulted equality compares profile, kind and detail in that order, so EXPECT_EQ on a vector
    // of Line checks every field of every entry.
    friend bool operator==(const Line&, const Line&) = default;
};

// Lets gtest print a mismatched Line as {profile kind "detail"} instead of raw bytes.
void PrintTo(const Line& line, std::ostream* out) {
    *out << "{" << line.profile << " " << line.kind << " \"" << line.detail << "\"}";
}

// Fills the four counts in the order added, updated, moved, removed; summary(3, 0, 0, 0) is three
// additions and nothing else.
SyncSummary summary(int added, int updated, int moved, int removed) {
    SyncSummary counts;
    counts.added = added;
    counts.updated = updated;
    counts.moved = moved;
    counts.removed = removed;
    return counts;
}

// Builds the request the tests expect a status to carry, so equality with what the coordinator
// reports checks reason, counts and direction together.
ConfirmationRequest request(ConfirmationRequest::Reason reason, SyncSummary counts, bool towardReference) {
    ConfirmationRequest asked;
    asked.reason = reason;
    asked.summary = counts;
    asked.towardReference = towardReference;
    return asked;
}

// Sets only removalsUpTo and towardReference; every other consent field keeps its default, so
// consent(4, false) differs from a takeover consent.
SyncConsent consent(int removalsUpTo, bool towardReference) {
    SyncConsent given;
    given.removalsUpTo = removalsUpTo;
    given.towardReference = towardReference;
    return given;
}

// The outcome is moved into a designated initializer, then the counters are set; result(applied,
// 3, 2, 1) should leave a target with 3 unsyncable, 2 kept and 1 copy.
SyncResult result(SyncOutcome outcome, int unsyncable, int kept, int copies) {
    SyncResult ended{.outcome = std::move(outcome)};
    ended.unsyncableBookmarks = unsyncable;
    ended.keptForNewContent = kept;
    ended.chromeOnlyCopies = copies;
    return ended;
}

// A coordinator with its own runs over a scripted runner, and the means to
// drive them to their end.
struct SyncWorld {
    // Clears stubRuns before any start, since the tests here read every call the scripted runner
    // bed.runner received.
    SyncWorld() { bed.stubRuns = false; }

    // Writes the reference, targets and two-way list into defaults before bed.start(), so the
    // coordinator is created with them. It then swaps in loadSafari, which counts reads and
    // returns the safari member, and notify, which keeps only the title. Call it before sync().
    SyncCoordinator& start(const std::string& reference, const Strings& targets, const Strings& twoWay = {}) {
        bed.defaults().setString("syncReference", reference);
        bed.defaults().setStringList("syncTargets", targets);
        bed.defaults().setStringList("twoWayTargets", twoWay);
        SyncCoordinator& sync = bed.start();
        sync.loadSafari = [this] {
            ++safariReads;
            return std::optional(safari);
        };
        sync.notify = [this](const std::string&, const std::string& title, const std::string&) {
            notified.push_back(title);
        };
        return sync;
    }
    // Dereferences bed.coordinator, so it is only valid after start().
    SyncCoordinator& sync() { return *bed.coordinator; }

    // Profiles whose extension said hello long enough ago to need no settling.
    void connect(const Strings& profiles, const std::string& version = "1.0.0") {
        // Each profile connects as "c-" plus its name. A minute passes afterwards, well past the
        // five-second settle wait seen below, so a run can use them at once.
        for (const std::string& profile : profiles) bed.bed.hello("c-" + profile, profile, nullptr, version);
        bed.bed.clock.advance(1min);
    }

    // A request, then everything it leads to, the reference's trees answered.
    void syncNow(const std::string& reason = "manual") {
        // requestSync only queues the run; finish() drives the testbed until everything the
        // request led to has ended.
        sync().requestSync(reason);
        finish();
    }
    void finish() { bed.finish(); }

    // Turns the coordinator's history into Lines through kindName, in history order. Missing
    // profiles and details become empty strings.
    std::vector<Line> lines() const {
        std::vector<Line> shown;
        for (const SyncHistoryEntry& entry : bed.coordinator->history()) {
            shown.push_back({entry.profile.value_or(""), std::string(SyncHistoryEntry::kindName(entry.kind)),
                             entry.detail.value_or("")});
        }
        return shown;
    }
    // Counts every message of that type the server has sent since the world started. Tests
    // subtract an earlier count to isolate one run.
    std::size_t sent(const std::string& type) const { return bed.bed.server->sentOfType(type).size(); }
    // Collects only error-level log messages, in the order they were logged.
    Strings errors() const {
        Strings found;
        for (const auto& line : bed.log.lines) {
            if (line.level == Log::Level::error) found.push_back(line.message);
        }
        return found;
    }

    testing::CoordinatorTestbed bed;
    // One folder holding one bookmark; loadSafari hands this out whenever Safari is the reference.
    SafariBookmarks safari{BookmarkNode::folder("bar", "Favorites", {BookmarkNode::bookmark("1", "A", "https://a/")})};
    int safariReads = 0;
    Strings notified;
};

// Joins the gtest fixture with SyncWorld so test bodies call start, sync, connect and the helpers
// directly.
class SyncTaskTest : public ::testing::Test, public SyncWorld {};

// ---- Consents ----------------------------------------------------------------

struct ConsentCase {
    std::string name;
    // The consent waiting for T before the request, or none when the case leaves T without one.
    std::optional<SyncConsent> pending;  // for the two-way target T
    SyncConsent push;                    // what T's push gets
    SyncConsent run;                     // what T's own sync gets
};

void PrintTo(const ConsentCase& c, std::ostream* out) {
    *out << c.name;
}

// Each ConsentCase runs as its own test, named by its name field.
class ConsentRoutingTest : public SyncTaskTest, public ::testing::WithParamInterface<ConsentCase> {};

// R is the reference profile, T a two-way target and U a one-way target. The table checks which of
// T's two calls receives its pending consent.
TEST_P(ConsentRoutingTest, APushGetsOnlyAPushConsentAndASyncOnlyItsOwn) {
    const ConsentCase& c = GetParam();
    start("profile:R", {"T", "U"}, {"T"});
    connect({"R", "T", "U"});
    // Only cases that have a consent give one to T. U always gets consent(4, false), so the
    // routing of a one-way target is checked in every case.
    if (c.pending) sync().pendingConsents["T"] = *c.pending;
    sync().pendingConsents["U"] = consent(4, false);

    sync().requestSync("confirmed by the user");
    // The request removes the consents at once, before finish(), so a second request could not
    // reuse them.
    EXPECT_TRUE(sync().pendingConsents.empty()) << "taken by the run";
    finish();

    std::vector<testing::ScriptedRunner::Call> pushes = bed.runner.callsOf("runTowardReference");
    // Only T is two-way, so exactly one push is expected, toward R.
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].profile, "T");
    EXPECT_EQ(pushes[0].reference, SyncReference::profile("R"));
    // A consent with towardReference set goes to the push; one without it goes to T's own sync.
    // The other call gets SyncConsent::none, as the forThePush and forTheSync rows show.
    EXPECT_EQ(pushes[0].consent, c.push);
    std::vector<testing::ScriptedRunner::Call> runs = bed.runner.callsOf("run");
    // Runs follow the target order, so runs[0] is T and runs[1] is U.
    ASSERT_EQ(bed.runner.profilesOf("run"), (Strings{"T", "U"}));
    EXPECT_EQ(runs[0].consent, c.run);
    EXPECT_TRUE(runs[0].twoWay);
    EXPECT_EQ(runs[1].consent, consent(4, false));
    EXPECT_FALSE(runs[1].twoWay);
    // U's one-way run keeps its own consent and still names R as its reference.
    EXPECT_EQ(runs[1].reference, SyncReference::profile("R"));
}

// The third argument names each instance after its case, for example
// ConsentRoutingTest/Table.forThePush.
INSTANTIATE_TEST_SUITE_P(
    Table, ConsentRoutingTest,
    ::testing::Values(ConsentCase{"none", std::nullopt, SyncConsent::none, SyncConsent::none},
                      ConsentCase{"forThePush", consent(2, true), consent(2, true), SyncConsent::none},
                      ConsentCase{"forTheSync", consent(3, false), SyncConsent::none, consent(3, false)}),
    [](const auto& info) { return info.param.name; });

// ---- The first pass ------------------------------------------------------------

struct PushCase {
    std::string name;
    // Scripts the push outcome for T on the runner before the sync is requested.
    std::function<void(testing::ScriptedRunner&)> script;
    Strings runs;                    // the targets synced in the second pass
    std::vector<Line> lines;         // the history afterwards
    std::function<Status(Date)> status;  // T's, given the date of the run
    std::size_t treeReads;           // of the reference
    // Each round pings R, T and U, so the expected ping count is 3 times this number.
    std::size_t pingRounds;          // after the push (each reaches all three profiles)
    Strings errors;
};

void PrintTo(const PushCase& c, std::ostream* out) {
    *out << c.name;
}

class PushOutcomeTest : public SyncTaskTest, public ::testing::WithParamInterface<PushCase> {};

// Must match the coordinator's sentence character for character, since it appears in both T's
// failed status and its history detail.
const std::string twoCopies =
    "The reference keeps bookmarks both in its account and on this computer, so Quendral can't write to it. Keep "
    "them in one place, or turn off two-way sync for this profile.";

TEST_P(PushOutcomeTest, EachOutcomeOfAPushAsStatusHistoryAndWhatFollows) {
    const PushCase& c = GetParam();
    start("profile:R", {"T", "U"}, {"T"});
    connect({"R", "T", "U"});
    // Pings sent while connecting are counted here, so that only the run's own pings are compared.
    std::size_t pingsBefore = sent("ping");
    c.script(bed.runner);
    // Expected statuses carry this date, so the test also requires that the run does not move the
    // clock.
    Date date = sync().now();

    syncNow();

    EXPECT_EQ(bed.runner.profilesOf("run"), c.runs);
    EXPECT_EQ(lines(), c.lines);
    EXPECT_EQ(sync().state("T").status, c.status(date));
    EXPECT_EQ(sent("getTree"), c.treeReads);
    EXPECT_EQ(sent("ping") - pingsBefore, 3 * c.pingRounds);
    EXPECT_EQ(errors(), c.errors);
    // Only an applied push records what was sent to the reference, with its summary and the run's
    // date. Every other outcome leaves the record empty.
    if (c.name == "applied") {
        EXPECT_EQ(sync().state("T").sentToReference, (SyncCoordinator::SentToReference{summary(3, 0, 0, 0), date}));
    } else {
        EXPECT_FALSE(sync().state("T").sentToReference);
    }
    // Whatever happens to T's push, U is synced in the second pass.
    EXPECT_EQ(sync().state("U").status, Status::upToDate(date)) << "the other target is synced all the same";
}

// Only "applied" rereads the reference tree (two getTree messages) and pings once; the other cases
// read it once and never ping. A push that needs confirmation, finds two copies or fails keeps T
// out of the second pass. An unchanged push, or one waiting for sync, lets T sync as usual with no
// push entry in the history. Only a failed push logs an error.
INSTANTIATE_TEST_SUITE_P(
    Table, PushOutcomeTest,
    ::testing::Values(
        PushCase{"applied",
                 [](auto& runner) { runner.willPush("T", TowardReferenceOutcome::applied(summary(3, 0, 0, 0))); },
                 {"T", "U"},
                 {{"T", "applied", "towardReference"}, {"T", "upToDate", ""}, {"U", "upToDate", ""}},
                 [](Date date) { return Status::upToDate(date); },
                 2,
                 1,
                 {}},
        PushCase{"needsConfirmation",
                 [](auto& runner) {
                     // Asks to confirm a two-way start that would add two bookmarks to the
                     // reference. T is not synced until this is answered.
                     runner.willPush("T", TowardReferenceOutcome::needsConfirmation(request(
                                              ConfirmationRequest::Reason::twoWayStart, summary(2, 0, 0, 0), true)));
                 },
                 {"U"},
                 {{"T", "needsConfirmation", "twoWayStart"}, {"U", "upToDate", ""}},
                 [](Date) {
                     return Status::needsConfirmation(
                         request(ConfirmationRequest::Reason::twoWayStart, summary(2, 0, 0, 0), true));
                 },
                 1,
                 0,
                 {}},
        PushCase{"referenceHasTwoCopies",
                 [](auto& runner) { runner.willPush("T", TowardReferenceOutcome::referenceHasTwoCopies()); },
                 {"U"},
                 {{"T", "failed", twoCopies}, {"U", "upToDate", ""}},
                 [](Date) { return Status::failed(twoCopies); },
                 1,
                 0,
                 {}},
        PushCase{"unchanged",
                 [](auto& runner) { runner.willPush("T", TowardReferenceOutcome::unchanged()); },
                 {"T", "U"},
                 {{"T", "upToDate", ""}, {"U", "upToDate", ""}},
                 [](Date date) { return Status::upToDate(date); },
                 1,
                 0,
                 {}},
        PushCase{"waitsForSync",
                 [](auto& runner) { runner.willPush("T", TowardReferenceOutcome::waitsForSync()); },
                 {"T", "U"},
                 {{"T", "upToDate", ""}, {"U", "upToDate", ""}},
                 [](Date date) { return Status::upToDate(date); },
                 1,
                 0,
                 {}},
        PushCase{"failed",
                 [](auto& runner) { runner.willFailPush("T", ChromeRequestError(ChromeRequestError::Kind::timeout)); },
                 {"U"},
                 {{"T", "failed", "The browser didn't answer in time"}, {"U", "upToDate", ""}},
                 [](Date) { return Status::failed("The browser didn't answer in time"); },
                 1,
                 0,
                 {"Two-way sync of T failed: ChromeRequestError.timeout"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(SyncTaskTest, APushWaitsForTheReferenceProfileAndForATwoWayReference) {
    // The reference profile gone after it was read: the push is skipped, the
    // target's status untouched until its own sync.
    start("profile:R", {"T"}, {"T"});
    // R is connected so that its tree can be read, and then lost before the push.
    connect({"R", "T"});
    sync().requestSync("manual");
    // Runs until the tree request is waiting, without answering it, so the test can answer it by
    // hand and then drop R.
    bed.settleAll();
    std::vector<testing::FakeHubServer::Sent> asked = bed.bed.server->sentOfType("getTree");
    ASSERT_EQ(asked.size(), 1u);
    // The id is recorded in answeredTrees before delivery, so the testbed does not treat the
    // request as still unanswered.
    bed.answeredTrees.insert(asked[0].message["id"]);
    bed.bed.server->deliver("c-R", {{"type", "tree"}, {"id", asked[0].message["id"]}, {"tree", bed.tree}});
    // R leaves after its tree arrives, so the reference was read but cannot take a push.
    bed.bed.server->disconnect("c-R");
    finish();
    // No push is attempted, yet T still gets its own run in the second pass.
    EXPECT_TRUE(bed.runner.callsOf("runTowardReference").empty());
    EXPECT_EQ(bed.runner.profilesOf("run"), Strings{"T"});

    // Safari as the reference: a two-way target is never pushed and syncs one way.
    SyncWorld safariBed;
    // A second, separate world, so Safari as the reference starts from a fresh coordinator and
    // runner.
    safariBed.start("safari", {"T"}, {"T"});
    safariBed.connect({"T"});
    safariBed.syncNow();
    EXPECT_TRUE(safariBed.bed.runner.callsOf("runTowardReference").empty());
    ASSERT_EQ(safariBed.bed.runner.callsOf("run").size(), 1u);
    EXPECT_FALSE(safariBed.bed.runner.callsOf("run")[0].twoWay);
    // forgetTwoWay is called with T, the kept two-way target, even though Safari cannot be pushed
    // to.
    EXPECT_EQ(safariBed.bed.runner.callsOf("forgetTwoWay")[0].detail, "T") << "kept whatever the reference";
}

TEST_F(SyncTaskTest, AReReadAfterAPushThatFailsEndsTheRunWithEveryStatusAsItWas) {
    start("profile:R", {"T", "U"}, {"T"});
    connect({"R", "T", "U"});
    syncNow();
    Date before = sync().now();
    // The first run sets the baseline statuses that the failing rerun must leave untouched.
    ASSERT_EQ(sync().state("T").status, Status::upToDate(before));
    // An hour passes, so any status written by the second run would carry a different date from
    // before.
    bed.bed.clock.advance(1h);

    bed.runner.willPush("T", TowardReferenceOutcome::applied(summary(1, 0, 0, 0)));
    // The first tree read succeeds and the reread after the push gets an error reply, which ends
    // the run.
    bed.treeReplies = {{{"type", "tree"}, {"tree", bed.tree}}, {{"type", "error"}, {"message", "busy"}}};
    syncNow();
    // The run list is cumulative; it still holds only T and U from the first run, so the second
    // run synced no target.
    EXPECT_EQ(bed.runner.profilesOf("run"), (Strings{"T", "U"})) << "only the first run's";
    EXPECT_EQ(sync().state("T").status, Status::upToDate(before)) << "not left syncing";
    EXPECT_EQ(sync().state("U").status, Status::upToDate(before));
    // The reference's status takes the extension's error message, which is wrapped in the
    // coordinator's sentence.
    EXPECT_EQ(sync().referenceStatus(),
              SyncCoordinator::ReferenceStatus::failed("The Quendral extension stopped with an error: busy"));
    // The applied push is still recorded after the first run's entries, although the reread that
    // followed it failed.
    EXPECT_EQ(lines(),
              (std::vector<Line>{{"T", "upToDate", ""}, {"U", "upToDate", ""}, {"T", "applied", "towardReference"}}));
}

// Each error here stops a run before anything is written, so the coordinator must neither pause
// syncing nor mention a pause.
TEST_F(SyncTaskTest, ARunStoppedBeforeWritingPausesNothingAndItsSentenceSaysWhatHappens) {
    start("safari", {"A"});
    connect({"A"});
    const std::vector<SyncRunError> errors{
        SyncRunError::stateFailed(SyncStateError(SyncStateError::Kind::unreadable, "unknown format")),
        SyncRunError::planningFailed(SyncPlanningError::missingSafariIdentifier()),
        SyncRunError::planningFailed(SyncPlanningError::duplicateChromeIdentifier("1")),
    };
    // Each error is scripted for one run; SCOPED_TRACE names the failing error in any assertion
    // message.
    for (const SyncRunError& error : errors) {
        SCOPED_TRACE(error.what());
        bed.runner.willFailRun("A", error);
        syncNow();
        // errorMessage turns the exception into the sentence shown to the user. The same sentence
        // must appear in the status and in the last history entry.
        std::string message = SyncCoordinator::errorMessage(std::make_exception_ptr(error));
        EXPECT_EQ(message.find("paused"), std::string::npos);
        EXPECT_EQ(sync().state("A").status, Status::failed(message));
        EXPECT_EQ(lines().back(), (Line{"A", "failed", message}));
        EXPECT_FALSE(sync().pausedUntil());
    }
    syncNow();
    // Three failing runs plus the final successful one make four runs of A, because no failure
    // blocked the next request.
    EXPECT_EQ(bed.runner.profilesOf("run").size(), errors.size() + 1) << "each request still runs";
    EXPECT_EQ(sync().state("A").status, Status::upToDate(sync().now()));
}

// ---- Targets that leave, settle, or are outdated --------------------------------

TEST_F(SyncTaskTest, ATargetThatLeftTheListDuringItsSyncOrPushLeavesNoTrace) {
    // Targets A and B with Safari as the reference. The target list shrinks to B while A is being
    // synced.
    start("safari", {"A", "B"});
    connect({"A", "B"});
    std::size_t pings = sent("ping");
    bed.runner.willRun("A", SyncOutcome::applied(summary(1, 0, 0, 0)));
    bed.runner.during = [&](const auto& call) {
        // Drops A from the targets while A's run is in progress.
        if (call.operation == "run" && call.profile == "A") sync().setTargets({"B"});
    };
    syncNow();
    // The run finishes with B; the change of targets then triggers exactly one rerun, which syncs
    // B again.
    EXPECT_EQ(bed.runner.profilesOf("run"), (Strings{"A", "B", "B"})) << "the run went on with B; then one rerun";
    EXPECT_EQ(sync().states().count("A"), 0u);
    EXPECT_EQ(lines(), (std::vector<Line>{{"B", "upToDate", ""}}));
    // A's applied result would have pinged, but since A left, no ping is sent at all.
    EXPECT_EQ(sent("ping"), pings) << "the dropped apply pings nobody";

    SyncWorld pushBed;
    pushBed.start("profile:R", {"T", "U"}, {"T"});
    pushBed.connect({"R", "T", "U"});
    pushBed.bed.runner.willPush("T", TowardReferenceOutcome::applied(summary(1, 0, 0, 0)));
    pushBed.bed.runner.during = [&](const auto& call) {
        // Drops T while its push is in progress, so T's push result must leave no history line and
        // no state.
        if (call.operation == "runTowardReference") pushBed.sync().setTargets({"U"});
    };
    pushBed.syncNow();
    for (const Line& line : pushBed.lines()) EXPECT_NE(line.profile, "T");
    EXPECT_EQ(pushBed.sync().states().count("T"), 0u);
    // U runs once in the interrupted run and once in the rerun that the target change caused.
    EXPECT_EQ(pushBed.bed.runner.profilesOf("run"), (Strings{"U", "U"}));
}

TEST_F(SyncTaskTest, AProfileThatHasJustConnectedSettlesFirst) {
    start("safari", {"A"});
    // A connects just now, not through connect(), so it has not yet settled when the request
    // comes.
    bed.bed.hello("c1", "A");
    bed.bed.clock.advance(2s);
    sync().requestSync("manual");
    bed.settleAll();
    EXPECT_TRUE(bed.runner.callsOf("run").empty());
    // Two seconds have passed since hello, so 3s of the five-second settle time remain: 2 + 3 = 5.
    EXPECT_EQ(bed.bed.clock.waiting(ClockKind::continuous), std::vector<Clock::Duration>{3s});
    bed.bed.clock.advance(3s);
    finish();
    EXPECT_EQ(bed.runner.profilesOf("run"), Strings{"A"});
    EXPECT_EQ(sync().state("A").status, Status::upToDate(sync().now()));
}

TEST_F(SyncTaskTest, AProfileThatReconnectsWhileSettlingIsOfflineForThisRun) {
    start("safari", {"A"});
    bed.bed.hello("c1", "A");
    sync().requestSync("manual");
    bed.settleAll();
    // With no time passed since hello, the full 5s wait is pending.
    EXPECT_EQ(bed.bed.clock.waiting(ClockKind::continuous), std::vector<Clock::Duration>{5s});
    // A new connection replaces the one being waited on, so A is not treated as settled when the
    // wait ends.
    bed.bed.disconnect("c1");
    bed.bed.hello("c2", "A");
    bed.bed.clock.advance(5s);
    finish();
    EXPECT_TRUE(bed.runner.callsOf("run").empty());
    // A counts as offline for this run and leaves no history entry.
    EXPECT_EQ(sync().state("A").status, Status::offline());
    EXPECT_TRUE(lines().empty());
}

TEST_F(SyncTaskTest, AConnectionDatedInTheFutureWaitsTheSettleTimeAndNoMore) {
    start("safari", {"A"});
    Date now = sync().now();
    // A's hello is stamped an hour ahead of the wall clock, which is then set back to the present.
    bed.bed.clock.setWallTime(now + 1h);
    bed.bed.hello("c1", "A");
    bed.bed.clock.setWallTime(now);
    sync().requestSync("manual");
    bed.settleAll();
    // The wait is still capped at the 5s settle time, not an hour plus 5s.
    EXPECT_EQ(bed.bed.clock.waiting(ClockKind::continuous), std::vector<Clock::Duration>{5s});
}

TEST_F(SyncTaskTest, ATargetRemovedWhileSettlingKeepsItsStatusAndAnOfflineOneIsSaidSo) {
    start("safari", {"A", "B"});
    bed.bed.hello("c1", "A");
    sync().requestSync("manual");
    // B never connects; only A is waited on.
    bed.settleAll();
    // A leaves the targets during the wait, so its state is dropped rather than marked offline.
    sync().setTargets({"B"});
    bed.bed.clock.advance(5s);
    finish();
    EXPECT_TRUE(bed.runner.callsOf("run").empty());
    EXPECT_EQ(sync().states().count("A"), 0u);
    // B, which never connected, ends up explicitly offline.
    EXPECT_EQ(sync().state("B").status, Status::offline());
}

TEST_F(SyncTaskTest, AnOutdatedExtensionIsSilentInTheFirstPassAndReportedInTheSecond) {
    start("profile:R", {"T", "V"}, {"T"});
    connect({"R"});
    // T and V report versions 0.5.9 and 0.7.0, which the coordinator treats as out of date, while
    // R reports 1.0.0. V also comes from a browser with its own ID.
    bed.bed.hello("c-T", "T", nullptr, "0.5.9");
    bed.bed.hello("c-V", "V", Browser::withID("vivaldi"), "0.7.0");
    bed.bed.clock.advance(1min);
    syncNow();
    // T gets neither a push nor a sync, and the first pass adds no history entry for it.
    EXPECT_TRUE(bed.runner.callsOf("runTowardReference").empty());
    EXPECT_TRUE(bed.runner.callsOf("run").empty());
    EXPECT_EQ(sync().state("T").status, Status::extensionOutdated("0.5.9"));
    EXPECT_EQ(sync().state("V").status, Status::extensionOutdated("0.7.0"));
    // Each outdated target is reported once, in the second pass, with its version in the sentence.
    EXPECT_EQ(lines(), (std::vector<Line>{{"T", "failed", "The Quendral extension is out of date (0.5.9)"},
                                          {"V", "failed", "The Quendral extension is out of date (0.7.0)"}}));
}

// ---- Outcomes of a target's sync --------------------------------------------------

TEST_F(SyncTaskTest, CountersFollowEveryOutcomeButAFailureAndOnlyAnApplyPings) {
    // Each step below scripts one run of A and checks its status, counters, pings and last history
    // line.
    start("safari", {"A"});
    connect({"A"});
    using Counters = std::tuple<int, int, int>;
    auto counters = [&] {
        SyncCoordinator::TargetState state = sync().state("A");
        return Counters{state.unsyncableBookmarks, state.keptForNewContent, state.chromeOnlyCopies};
    };
    // A confirmation for removing thirty bookmarks, not aimed at the reference.
    auto confirmation = request(ConfirmationRequest::Reason::largeRemoval, summary(0, 0, 0, 30), false);
    struct Step {
        std::function<void()> script;
        Status status;
        Counters counters;
        std::size_t pings;  // sent by the run
        Line line;
    };
    // The clock does not move between steps, so dated statuses compare equal to this date.
    Date date = sync().now();
    std::string stopped = "The browser stopped a change: Can't find parent. What was done is kept; the next sync continues.";
    // The failure step keeps the counters from the apply step (3, 2, 1); every other outcome
    // replaces them with its own. Only the apply step pings.
    std::vector<Step> steps{
        {[&] { bed.runner.willRun("A", result(SyncOutcome::applied(summary(2, 1, 0, 0)), 3, 2, 1)); },
         Status::synced(summary(2, 1, 0, 0), date), {3, 2, 1}, 1, {"A", "applied", ""}},
        {[&] { bed.runner.willFailRun("A", SyncRunError::applyFailed("Can't find parent")); },
         Status::failed(stopped), {3, 2, 1}, 0, {"A", "failed", stopped}},
        {[&] { bed.runner.willRun("A", result(SyncOutcome::needsConfirmation(confirmation), 0, 0, 4)); },
         Status::needsConfirmation(confirmation), {0, 0, 4}, 0, {"A", "needsConfirmation", "largeRemoval"}},
        {[&] { bed.runner.willRun("A", result(SyncOutcome::standby("Attic"), 0, 1, 0)); },
         Status::standby("Attic"), {0, 1, 0}, 0, {"A", "standby", "Attic"}},
        {[&] { bed.runner.willRun("A", result(SyncOutcome::upToDate(), 0, 0, 0)); },
         Status::upToDate(date), {0, 0, 0}, 0, {"A", "upToDate", ""}},
    };
    // Steps run in order and each depends on the counters left by the one before, so they cannot
    // be reordered freely.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        step.script();
        std::size_t pings = sent("ping");
        syncNow();
        EXPECT_EQ(sync().state("A").status, step.status) << i;
        EXPECT_EQ(counters(), step.counters) << i;
        EXPECT_EQ(sent("ping") - pings, step.pings) << i;
        EXPECT_EQ(lines().back(), step.line) << i;
    }
    // Only the failed run logs an error; needsConfirmation and standby log none.
    EXPECT_EQ(errors(), Strings{"Sync of A failed: SyncRunError.applyFailed(\"Can't find parent\")"});
}

TEST_F(SyncTaskTest, RequestsDuringARunGiveExactlyOneRerunAndNotificationsComeAfterTheRun) {
    start("safari", {"A"});
    connect({"A"});
    bed.runner.willRun("A", SyncOutcome::standby("Attic"));
    bed.runner.during = [&](const auto& call) {
        // Acts only during the first run of A, so the rerun does not ask for yet more runs.
        if (call.operation != "run" || bed.runner.callsOf("run").size() > 1) return;
        // Five requests while a run is busy must collapse into a single rerun.
        for (int i = 0; i < 5; ++i) sync().requestSync("periodic check");
        EXPECT_TRUE(notified.empty()) << "not before the run ends";
    };
    syncNow();
    // The standby notification is sent after the run, not during it.
    EXPECT_EQ(notified, Strings{"Another computer writes these bookmarks"});
    EXPECT_EQ(bed.runner.profilesOf("run"), (Strings{"A", "A"}));
    Strings requests = bed.requests();
    // The rerun is requested once, under its own reason, whatever number of requests came in
    // meanwhile.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "something changed during the last sync"), 1);
    EXPECT_FALSE(sync().isBusy());
    EXPECT_FALSE(sync().running());
}

TEST_F(SyncTaskTest, UseThisMacHandsATakeOverToTheNextRunOfAStandingByTarget) {
    start("safari", {"A", "B"});
    connect({"A", "B"});
    bed.runner.willRun("A", SyncOutcome::standby("Attic"));
    // The first run leaves A standing by while B syncs normally.
    syncNow();
    bed.log.lines.clear();

    // B is not standing by, so this call neither requests a run nor adds a consent.
    sync().useThisMac("B");
    EXPECT_TRUE(bed.requests().empty());
    EXPECT_TRUE(sync().pendingConsents.empty());

    // A consent given earlier, which the takeover must replace.
    sync().pendingConsents["A"] = consent(5, false);
    sync().useThisMac("A");
    SyncConsent takeOver;
    takeOver.takeOver = true;
    EXPECT_EQ(bed.requests(), Strings{"use this Mac"});
    finish();
    // Index 2 is the third run, after the first run's A and B.
    EXPECT_EQ(bed.runner.callsOf("run")[2].profile, "A");
    EXPECT_EQ(bed.runner.callsOf("run")[2].consent, takeOver) << "the consent given before is replaced";
}

TEST_F(SyncTaskTest, EveryRunnerIsBuiltFromTheSettingsOfItsMoment) {
    start("safari", {"A", "B"});
    connect({"A", "B"});
    // Settings change during A's run, which is after A's runner was built and before B's was.
    bed.runner.during = [&](const auto& call) {
        if (call.operation != "run" || call.profile != "A") return;
        sync().setPerfectSync(true);
        sync().setSafetyLevel(SafetyLevel::relaxed);
    };
    syncNow();
    std::vector<testing::ScriptedRunner::Call> runs = bed.runner.callsOf("run");
    ASSERT_GE(runs.size(), 2u);
    const SyncRunner& first = *runs[0].runner;
    const SyncRunner& second = *runs[1].runner;
    // The first runner keeps Chrome-only items and uses standard limits; the second sees perfect
    // sync, which removes them, and relaxed limits.
    EXPECT_EQ(first.chromeOnly, ChromeOnlyItems::keep);
    EXPECT_EQ(first.planner.limits, SafetyLevels::limits(SafetyLevel::standard));
    EXPECT_EQ(second.chromeOnly, ChromeOnlyItems::remove);
    EXPECT_EQ(second.planner.limits, SafetyLevels::limits(SafetyLevel::relaxed));
    // State and backups sit under the testbed folder's support directory.
    std::filesystem::path support = bed.bed.folder / "support";
    EXPECT_EQ(first.stateStore.url, support / "state.json");
    EXPECT_EQ(first.backupStore.directory, support / "backups");
    EXPECT_EQ(first.batchLimits, BatchLimits::standard);
    EXPECT_EQ(first.backupRetention, BackupRetention::standard());
    ASSERT_TRUE(first.thisMac);
    // This Mac's id comes from the defaults and its name is the testbed's "Office".
    EXPECT_EQ(first.thisMac->id, bed.defaults().string("macID"));
    EXPECT_EQ(first.thisMac->name, "Office");
}

TEST_F(SyncTaskTest, TwoWayFlagsAreForgottenEvenWithoutTargetsAndAFailureThereStopsNothing) {
    // No targets at all, but the run still tells the runner to forget two-way flags.
    start("safari", {});
    syncNow();
    EXPECT_EQ(bed.runner.callsOf("forgetTwoWay").size(), 1u);
    // An empty detail means no two-way target is kept; Safari is never read, since nothing would
    // be synced from it.
    EXPECT_EQ(bed.runner.callsOf("forgetTwoWay")[0].detail, "") << "nothing kept";
    EXPECT_EQ(safariReads, 0);

    SyncWorld failing;
    failing.start("profile:R", {"A", "B"}, {"B"});
    failing.connect({"R", "A", "B"});
    SyncRunError diskFull = SyncRunError::stateFailed(SyncStateError(SyncStateError::Kind::writeFailed, "disk full"));
    // Makes the next forgetTwoWay call throw a state write failure.
    failing.bed.runner.forgetFailure = std::make_exception_ptr(diskFull);
    failing.syncNow();
    EXPECT_EQ(failing.bed.runner.callsOf("forgetTwoWay")[0].detail, "B");
    // The failure is logged with the prefix "Two-way state: " and the error's own text.
    EXPECT_EQ(failing.errors(), Strings{std::string("Two-way state: ") + diskFull.what()});
    // Both targets still run after the failure.
    EXPECT_EQ(failing.bed.runner.profilesOf("run"), (Strings{"A", "B"}));
}

TEST_F(SyncTaskTest, WithoutAReferenceNoTargetIsTouched) {
    start("safari", {"A"});
    // Clearing the reference stops any sync. Only finish() is called here, with no explicit
    // request.
    sync().setReference(std::nullopt);
    connect({"A"});
    finish();
    EXPECT_EQ(sync().referenceStatus(), SyncCoordinator::ReferenceStatus::notChosen());
    // A connected target waits rather than failing, and gets no history entry.
    EXPECT_EQ(sync().state("A").status, Status::waiting());
    EXPECT_TRUE(lines().empty());
    EXPECT_TRUE(bed.runner.callsOf("run").empty());
}

TEST_F(SyncTaskTest, ARenewedProfileInheritsItsFormerStateFirstAndAFailureThereIsIgnored) {
    start("safari", {"A"});
    // The hello names a former profile, OLD, whose state A should inherit before its first run.
    bed.bed.receive("c1", {{"type", "hello"}, {"profile", "A"}, {"version", "1.0.0"}, {"renewedFrom", "OLD"}});
    bed.bed.clock.advance(1min);
    // Makes the inheritance throw; the run must go on regardless.
    bed.runner.inheritFailure = std::make_exception_ptr(
        SyncRunError::stateFailed(SyncStateError(SyncStateError::Kind::unreadable, "unknown format")));
    syncNow();
    // Three calls: whatever comes first, then inheritState for A from OLD, then A's run.
    ASSERT_EQ(bed.runner.calls.size(), 3u);
    EXPECT_EQ(bed.runner.calls[1].operation, "inheritState");
    EXPECT_EQ(bed.runner.calls[1].detail, "OLD");
    EXPECT_EQ(bed.runner.calls[1].profile, "A");
    EXPECT_EQ(bed.runner.calls[2].operation, "run");
    // The inheritance failure leaves no mark on A's status.
    EXPECT_EQ(sync().state("A").status, Status::upToDate(sync().now()));
}

// ---- The state's journal ------------------------------------------------------

struct JournalDropCase {
    // Used only in SCOPED_TRACE to name the failing case.
    const char* name;
    // Damages the journal of `store`, whose text was `journal`.
    std::function<void(const SyncStateStore& store, std::string journal)> damage;
    // Appended to "State journal " and the journal's path to form the single expected log line.
    std::string reason;  // the log line after the journal's name
};

// A load by a runner of the coordinator that leaves journal entries out says
// so in the log, once however often the journal is met again.
TEST(JournalDropTest, ALoadLeavingJournalEntriesOutIsToldOnceNamingTheFileAndWhy) {
    // Returns a copy with one character changed by flipping a single bit; the length stays the
    // same.
    auto flipped = [](std::string text, std::size_t at) {
        text[at] = static_cast<char>(text[at] ^ 0x04);
        return text;
    };
    for (const JournalDropCase& c : std::vector<JournalDropCase>{
             {"stale",
              [](const SyncStateStore& store, std::string journal) {
                  // Saves a different state.json (P and Q) and then writes the old journal back,
                  // so the journal now extends a state that no longer exists.
                  store.save(SyncState({{"P", SyncState::Profile()}, {"Q", SyncState::Profile()}}));
                  files::writeAtomically(store.journal().url, journal);
              },
              " left out: it extends another state.json"},
             {"base line damaged",
              [&](const SyncStateStore& store, std::string journal) {
                  // Offset 30 falls within the journal's first line, as the expected reason says.
                  files::writeAtomically(store.journal().url, flipped(journal, 30));
              },
              " left out: its first line does not read"},
             {"second entry cut short",
              [](const SyncStateStore& store, std::string journal) {
                  // Cuts the last three characters, so that entry 2 is incomplete.
                  files::writeAtomically(store.journal().url, journal.substr(0, journal.size() - 3));
              },
              ": entry 2 does not read; it and any after it were left out"},
         }) {
        SCOPED_TRACE(c.name);
        // A fresh testbed per case, so each case's log holds only its own line.
        testing::CoordinatorTestbed bed;
        SyncCoordinator& sync = bed.start();
        // The store is taken from a runner, so its path is the one the coordinator's runners use.
        SyncStateStore store = sync.makeRunner().stateStore;
        // A separate store at the same path saves a state with P and returns the base that the
        // journal entries extend.
        SyncStateJournal::Base base = SyncStateStore(store.url).save(SyncState({{"P", SyncState::Profile()}}));
        // Two entries on that base, so "entry 2" in the expected reason is the second one.
        for (int entry = 0; entry < 2; ++entry) {
            store.journal().append(base, SyncStateJournal::Entry{"P", std::nullopt, {}, {"https://x.test/"}});
        }
        // Each case damages the journal text read back from disk.
        c.damage(store, files::readFile(store.journal().url));

        // Three loads, two by the same store and one by a newly built runner, must still produce
        // only one log line.
        store.load();
        store.load();
        sync.makeRunner().stateStore.load();
        // Lets the log catch up before it is checked.
        bed.settle();
        // Exactly one line besides the testbed's others, naming the journal's path and the reason.
        EXPECT_EQ(bed.otherLines(), Strings{"State journal " + store.journal().url.string() + c.reason});
    }
}

}  // namespace
}  // namespace quendral
