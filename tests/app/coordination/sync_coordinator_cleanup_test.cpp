// Removal of cleanup items from a reference profile, on the hub's fakes; the
// approvals and the following sync go to a scripted runner.

#include "app/coordination/sync_coordinator.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>

#include "core/running/sync_run_error.h"
#include "tests/support/coordination/coordinator_testbed.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;
using CleanupError = SyncCoordinator::CleanupError;
using Strings = std::vector<std::string>;

std::string url(int i) {
    return "https://site.example/" + std::to_string(i);
}

// A reference profile: `count` bookmarks "b0"... in its bar, an empty Other
// folder and a mobile folder with "m1" and "m2".
nlohmann::json referenceTree(int count) {
    // The bar holds "b0" to "b<count-1>" with titles "B0" and up; a count of 0 leaves the bar
    // empty.
    nlohmann::json bar = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        bar.push_back({{"id", "b" + std::to_string(i)}, {"title", "B" + std::to_string(i)}, {"url", url(i)}});
    }
    // Each root's title and folderType are the same type text, and the roots take the ids "1", "2"
    // and "3" in the order bar, other, mobile.
    auto root = [](std::string id, std::string type, nlohmann::json children) {
        return nlohmann::json{{"id", id}, {"title", type}, {"folderType", type}, {"children", children}};
    };
    nlohmann::json mobile = {{{"id", "m1"}, {"title", "M1"}, {"url", "https://m.example/1"}},
                             {{"id", "m2"}, {"title", "M2"}, {"url", "https://m.example/2"}}};
    return {{"roots", {root("1", "bookmarks-bar", bar), root("2", "other", nlohmann::json::array()),
                       root("3", "mobile", mobile)}}};
}

// The first `count` bookmarks of the bar, as the list showed them.
TextMap<std::string> firstBookmarks(int count) {
    // Keys are bookmark ids and values the addresses the list showed; the tests below expect an id
    // whose address no longer matches, or that is absent from the tree, to be skipped rather than
    // removed.
    TextMap<std::string> chosen;
    for (int i = 0; i < count; ++i) chosen["b" + std::to_string(i)] = url(i);
    return chosen;
}

// Outcome of one removal: done is set once the task settles either way, removed holds the count on
// success, and error holds the exception otherwise.
struct Ended {
    bool done = false;
    std::optional<int> removed;
    std::exception_ptr error;
};

// Turns the removal's result or exception into `ended`; the fixture keeps the returned task in
// `tasks` so it lives on after the call that started it.
QCoro::Task<> into(QCoro::Task<int> task, Ended& ended) {
    try {
        ended.removed = co_await task;
    } catch (...) {
        ended.error = std::current_exception();
    }
    // Set on both paths, so the refusal test can assert it straight after starting the removal,
    // with no event processing in between.
    ended.done = true;
}

// Message of the stored exception, for assertion output; empty when the removal ended without an
// error.
std::string failure(const Ended& ended) {
    if (!ended.error) return "";
    try {
        std::rethrow_exception(ended.error);
    } catch (const std::exception& error) {
        return error.what();
    }
}

class CleanupRemovalTest : public ::testing::Test {
protected:
    // Runs are not stubbed by default; only the refusal case that needs a sync still running turns
    // stubbing on, with an hour-long run.
    CleanupRemovalTest() { bed.stubRuns = false; }

    // A nullopt `reference` writes no syncReference setting at all; the targets are always {"A"}
    // and the served tree holds `bookmarks` bar items.
    SyncCoordinator& start(std::optional<std::string> reference = "profile:R", int bookmarks = 5) {
        if (reference) bed.defaults().setString("syncReference", *reference);
        bed.defaults().setStringList("syncTargets", {"A"});
        bed.tree = referenceTree(bookmarks);
        return bed.start();
    }
    SyncCoordinator& sync() { return *bed.coordinator; }
    void connect() {
        // Profile R says hello on connection "c-R", then a minute passes so the connection counts
        // as settled before any run.
        bed.bed.hello("c-R", "R");
        bed.bed.clock.advance(1min);
    }

    // Starts the removal and answers its requests until everything settled:
    // apply requests with the next of `applyReplies` (completed, failure
    // text), else as wholly carried out.
    Ended remove(TextMap<std::string> chosen, SyncReference list = SyncReference::profile("R")) {
        Ended ended;
        tasks.push_back(into(sync().removeCleanupItems(std::move(chosen), std::move(list)), ended));
        do {
            bed.finish();
        } while (answerApplies());
        return ended;
    }
    bool answerApplies() {
        // Answers only the apply requests sent since the last call; answeredApplies carries that
        // position across calls.
        bool answered = false;
        std::vector<testing::FakeHubServer::Sent> applies = bed.bed.server->sentOfType("apply");
        // `i` and answeredApplies advance together, so a later call starts at the first unanswered
        // request.
        for (std::size_t i = answeredApplies; i < applies.size(); ++i, ++answeredApplies) {
            const nlohmann::json& request = applies[i].message;
            // Batch sizes are recorded for the batching tests, for example {500, 3} for 503 items.
            sentBatches.push_back(request["operations"].size());
            // By default a reply reports every sent operation as completed; a scripted reply from
            // applyReplies replaces the count and may add failure text, consumed front first.
            nlohmann::json reply = {{"type", "applied"}, {"id", request["id"]}, {"completed", request["operations"].size()}};
            if (!applyReplies.empty()) {
                reply["completed"] = applyReplies.front().first;
                if (applyReplies.front().second) reply["failure"] = *applyReplies.front().second;
                applyReplies.pop_front();
            }
            // Removal operations only name existing ids, so every apply request is expected to
            // carry an empty refs object.
            EXPECT_EQ(request["refs"], nlohmann::json::object());
            // The reply goes back on the connection the request arrived on.
            bed.bed.receive(applies[i].connection, reply);
            answered = true;
        }
        return answered;
    }

    std::vector<std::filesystem::path> backups() { return sync().backupStore().backups("R"); }

    testing::CoordinatorTestbed bed;
    // Each entry is the completed count for one apply reply, plus failure text when the batch
    // should fail.
    std::deque<std::pair<int, std::optional<std::string>>> applyReplies;
    std::size_t answeredApplies = 0;
    // Operations per apply request, in sending order.
    std::vector<std::size_t> sentBatches;  // operations per apply request
    // Keeps every removal task alive for the lifetime of the fixture.
    std::vector<QCoro::Task<>> tasks;
};

// ---- Refusals ------------------------------------------------------------------

struct RefusalCase {
    std::string name;
    // Written to the syncReference setting; nullopt leaves the setting unset.
    std::optional<std::string> reference;  // the coordinator's
    // The reference the list of items was made from.
    SyncReference list;
    bool connected;
    std::string busyWith;  // "", "sync" or "restore"
    CleanupError::Kind kind;
    std::string text;
};

// Lets gtest print each case by its name.
void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class CleanupRefusalTest : public CleanupRemovalTest, public ::testing::WithParamInterface<RefusalCase> {};

// Each case expects a refusal thrown before any tree request or sync request and leaves the busy
// and restoring flags as they were.
TEST_P(CleanupRefusalTest, TheFirstFailingCheckRefusesBeforeAnythingHappens) {
    const RefusalCase& c = GetParam();
    if (c.busyWith == "sync") {
        // A one-hour stubbed run keeps the requested sync under way while the removal is refused.
        bed.stubRuns = true;
        bed.runLength = 1h;
    }
    start(c.reference);
    if (c.connected) connect();
    if (c.busyWith == "sync") {
        sync().requestSync("manual");
        bed.settle();
    }
    if (c.busyWith == "restore") sync().beginRestore();
    // Recorded beforehand so the test can check the refusal did not change it.
    bool busy = sync().isBusy();
    bed.log.lines.clear();

    Ended ended;
    // No settle or finish follows: the refusal must complete synchronously, which the asserts on
    // done and error check at once.
    tasks.push_back(into(sync().removeCleanupItems(firstBookmarks(1), c.list), ended));
    ASSERT_TRUE(ended.done);
    ASSERT_TRUE(ended.error);
    try {
        std::rethrow_exception(ended.error);
    } catch (const CleanupError& error) {
        EXPECT_EQ(error.kind, c.kind);
        EXPECT_EQ(std::string(error.what()), c.text);
    }
    // Neither a tree request nor a sync request may have gone out.
    EXPECT_TRUE(bed.bed.server->sentOfType("getTree").empty());
    EXPECT_TRUE(bed.requests().empty());
    EXPECT_EQ(sync().isBusy(), busy);
    EXPECT_EQ(sync().restoring(), c.busyWith == "restore");
}

const std::string notWritable = "Quendral can't write to Safari's bookmarks yet: remove them in Safari.";
const std::string changed = "The reference changed since the list was made: find the duplicates again.";

// The cases show the order of checks: safariEverywhere is also unconnected and busy yet gets
// referenceNotWritable, and notConnected is also busy yet gets notConnected, so writability comes
// before connection and connection before busyness.
INSTANTIATE_TEST_SUITE_P(
    Table, CleanupRefusalTest,
    ::testing::Values(
        RefusalCase{"safariList", "profile:R", SyncReference::safari(), true, "", CleanupError::Kind::referenceNotWritable,
                    notWritable},
        RefusalCase{"safariEverywhere", "safari", SyncReference::safari(), false, "sync",
                    CleanupError::Kind::referenceNotWritable, notWritable},
        RefusalCase{"noReference", std::nullopt, SyncReference::profile("R"), true, "",
                    CleanupError::Kind::referenceChanged, changed},
        RefusalCase{"otherReference", "profile:S", SyncReference::profile("R"), true, "",
                    CleanupError::Kind::referenceChanged, changed},
        RefusalCase{"notConnected", "profile:R", SyncReference::profile("R"), false, "sync",
                    CleanupError::Kind::notConnected,
                    "The reference profile isn't connected: open its browser with that profile."},
        RefusalCase{"syncRunning", "profile:R", SyncReference::profile("R"), true, "sync", CleanupError::Kind::busy,
                    "A sync is under way: try again in a moment."},
        RefusalCase{"restoring", "profile:R", SyncReference::profile("R"), true, "restore", CleanupError::Kind::busy,
                    "A sync is under way: try again in a moment."}),
    [](const auto& info) { return info.param.name; });

// ---- Removals -------------------------------------------------------------------

TEST_F(CleanupRemovalTest, RemovesAfterABackupRecordsApprovesAndRequestsOneCleanupSync) {
    start();
    connect();
    bool busyDuring = false;
    TextMap<std::string> chosen = firstBookmarks(2);
    // The address no longer matches the tree, so b4 is not removed; with the folder "1" also
    // skipped, the count is 2.
    chosen["b4"] = "https://elsewhere.example/";  // changed since the list was made
    chosen["1"] = "";                             // a folder never matches
    Ended ended;
    tasks.push_back(into(sync().removeCleanupItems(chosen, SyncReference::profile("R")), ended));
    // Settling first lets the removal reach the point where it marks the coordinator both busy and
    // restoring.
    bed.settle();
    busyDuring = sync().isBusy() && sync().restoring();
    // The request is recorded, as the expected requests list below shows, yet only one sync
    // follows.
    sync().requestSync("periodic check");  // dropped while the removal runs
    do {
        bed.finish();
    } while (answerApplies());

    ASSERT_FALSE(ended.error) << failure(ended);
    EXPECT_EQ(ended.removed, 2);
    EXPECT_TRUE(busyDuring);
    EXPECT_FALSE(sync().restoring());
    EXPECT_FALSE(sync().isBusy());
    // One backup of R, not a Safari backup, holding the tree exactly as it was before the removal.
    ASSERT_EQ(backups().size(), 1u);
    EXPECT_FALSE(sync().backupStore().safariBackup(backups()[0]));
    EXPECT_EQ(sync().backupStore().load(backups()[0]), ChromeBookmarks::fromJson(referenceTree(5)));
    std::vector<testing::FakeHubServer::Sent> applies = bed.bed.server->sentOfType("apply");
    ASSERT_EQ(applies.size(), 1u);
    // Each matching bookmark becomes a remove operation with tree false, b0 before b1.
    EXPECT_EQ(applies[0].message["operations"],
              nlohmann::json::parse(R"([{"op":"remove","id":"b0","tree":false},{"op":"remove","id":"b1","tree":false}])"));

    ASSERT_EQ(sync().history().size(), 1u);
    const SyncHistoryEntry& entry = sync().history()[0];
    EXPECT_EQ(entry.kind, SyncHistoryEntry::Kind::applied);
    EXPECT_EQ(entry.profile, "R");
    EXPECT_EQ(entry.summary, (SyncSummary{0, 0, 0, 2}));
    EXPECT_EQ(entry.detail, "Cleanup");
    ASSERT_EQ(bed.runner.approvals.size(), 1u);
    // The approvals name the removed ids, the reference the list was made from, and the targets.
    EXPECT_EQ(bed.runner.approvals[0].removed, (std::set<std::string, CanonicalLess>{"b0", "b1"}));
    EXPECT_EQ(bed.runner.approvals[0].reference, SyncReference::profile("R"));
    EXPECT_EQ(bed.runner.approvals[0].targets, Strings{"A"});
    EXPECT_EQ(bed.requests(), (Strings{"periodic check", "cleanup"}));
    EXPECT_EQ(bed.runner.callsOf("forgetTwoWay").size(), 1u) << "one sync followed";
}

// Neither entry matches: b0's address changed and "gone" is not in the tree, so the count is 0 and
// nothing is backed up, sent, logged or approved, yet a cleanup sync is still requested.
TEST_F(CleanupRemovalTest, NothingStillMatchingMakesNoBackupAndSendsNothingButStillSyncs) {
    start();
    connect();
    TextMap<std::string> chosen{{"b0", "https://elsewhere.example/"}, {"gone", url(9)}};
    Ended ended = remove(chosen);
    ASSERT_FALSE(ended.error) << failure(ended);
    EXPECT_EQ(ended.removed, 0);
    EXPECT_TRUE(backups().empty());
    EXPECT_TRUE(bed.bed.server->sentOfType("apply").empty());
    EXPECT_TRUE(sync().history().empty());
    EXPECT_TRUE(bed.runner.approvals.empty());
    EXPECT_EQ(bed.requests(), Strings{"cleanup"});
}

// 503 items go out as batches of 500 and 3; the first reply completes only 2, so 2 + 3 = 5 is the
// count that the result, the history and the approvals report.
TEST_F(CleanupRemovalTest, FewerCompletedThanSentIsCountedAndTheNextBatchGoes) {
    start("profile:R", 503);
    connect();
    applyReplies = {{2, std::nullopt}};
    Ended ended = remove(firstBookmarks(503));
    ASSERT_FALSE(ended.error) << failure(ended);
    EXPECT_EQ(sentBatches, (std::vector<std::size_t>{500, 3}));
    EXPECT_EQ(ended.removed, 5);
    EXPECT_EQ(sync().history().back().summary, (SyncSummary{0, 0, 0, 5}));
    EXPECT_EQ(bed.runner.approvals.at(0).removed.size(), 5u);
}

// 1200 items: the first batch completes 500, the second completes 10 and fails, so 510 are
// recorded and approved, the remaining 200 are never sent, and the cleanup sync is requested
// before the error is thrown.
TEST_F(CleanupRemovalTest, AFailureInTheSecondBatchKeepsWhatWasDoneAndSyncsBeforeItIsThrown) {
    start("profile:R", 1200);
    connect();
    applyReplies = {{500, std::nullopt}, {10, "Can't remove"}};
    Ended ended = remove(firstBookmarks(1200));
    EXPECT_EQ(failure(ended), SyncRunError::applyFailed("Can't remove").what());
    EXPECT_EQ(sentBatches, (std::vector<std::size_t>{500, 500})) << "the third batch is not sent";
    EXPECT_EQ(sync().history().back().summary, (SyncSummary{0, 0, 0, 510}));
    EXPECT_EQ(bed.runner.approvals.at(0).removed.size(), 510u);
    EXPECT_EQ(bed.requests(), Strings{"cleanup"});
    EXPECT_FALSE(sync().isBusy() && sync().restoring());
}

// Removing both mobile bookmarks also approves their emptied folder "3", while the returned count
// stays at the two bookmarks.
TEST_F(CleanupRemovalTest, AnEmptiedMobileFolderIsApprovedButNotCounted) {
    start();
    connect();
    TextMap<std::string> chosen{{"m1", "https://m.example/1"}, {"m2", "https://m.example/2"}};
    Ended ended = remove(chosen);
    ASSERT_FALSE(ended.error) << failure(ended);
    EXPECT_EQ(ended.removed, 2);
    EXPECT_EQ(bed.runner.approvals.at(0).removed, (std::set<std::string, CanonicalLess>{"3", "m1", "m2"}));

    // One mobile bookmark left: the folder stays.
    bed.runner.approvals.clear();
    remove({{"m1", "https://m.example/1"}});
    EXPECT_EQ(bed.runner.approvals.at(0).removed, (std::set<std::string, CanonicalLess>{"m1"}));
}

// A plain file where the backups folder should be makes the backup fail with BackupError before
// anything is sent.
TEST_F(CleanupRemovalTest, AFailedBackupRemovesNothing) {
    start();
    connect();
    std::filesystem::create_directories(bed.bed.folder / "support");
    std::ofstream(bed.bed.folder / "support/backups") << "not a folder";
    Ended ended = remove(firstBookmarks(2));
    ASSERT_TRUE(ended.error);
    EXPECT_THROW(std::rethrow_exception(ended.error), BackupError);
    EXPECT_TRUE(bed.bed.server->sentOfType("apply").empty());
    EXPECT_TRUE(sync().history().empty());
    EXPECT_FALSE(sync().restoring());
    // The cleanup sync is still requested and the restoring flag cleared after the failed backup.
    EXPECT_EQ(bed.requests(), Strings{"cleanup"});
}

TEST_F(CleanupRemovalTest, ATreeRequestThatFailsEndsTheRemovalWithTheFlagsCleared) {
    start();
    connect();
    // The scripted getTree reply is an error, which surfaces as
    // ChromeRequestError::extensionFailed("busy").
    bed.treeReplies = {{{"type", "error"}, {"message", "busy"}}};
    Ended ended = remove(firstBookmarks(2));
    EXPECT_EQ(failure(ended), ChromeRequestError::extensionFailed("busy").what());
    EXPECT_FALSE(sync().restoring());
    EXPECT_EQ(bed.requests(), Strings{"cleanup"});
}

// A failure to save approvals is logged at the error level with a "Cleanup approvals: " prefix
// while the removal's count and history entry stand.
TEST_F(CleanupRemovalTest, ApprovalsThatCannotBeSavedAreLoggedAndTheRemovalStands) {
    start();
    connect();
    SyncRunError unreadable = SyncRunError::stateFailed(SyncStateError(SyncStateError::Kind::unreadable, "unknown format"));
    bed.runner.approveFailure = std::make_exception_ptr(unreadable);
    Ended ended = remove(firstBookmarks(1));
    ASSERT_FALSE(ended.error) << failure(ended);
    EXPECT_EQ(ended.removed, 1);
    EXPECT_EQ(sync().history().size(), 1u);
    Strings errors;
    // Only error-level lines are collected, so warnings do not affect the comparison.
    for (const auto& line : bed.log.lines) {
        if (line.level == Log::Level::error) errors.push_back(line.message);
    }
    EXPECT_EQ(errors, Strings{std::string("Cleanup approvals: ") + unreadable.what()});
}

}  // namespace
}  // namespace quendral
