/*
 * Checks which target states SyncCoordinator turns into notifications, and with what text. A table
 * of steps drives the parameterized test. Each step sets one target's history and status the way a
 * sync run would, then calls notifyNewStates and compares the keys caught by a replacement notify
 * callback. Further tests check the titles and bodies, the postingTo adapter when permission is
 * granted or refused, and the HistoryText wording for reasons and summaries.
 */
#include "app/coordination/sync_coordinator.h"

#include <gtest/gtest.h>

#include "app/coordination/history_text.h"
#include "tests/support/coordination/coordinator_testbed.h"
#include "tests/support/platform/recording_notifier.h"

namespace quendral {
namespace {

using Status = SyncCoordinator::Status;
using Kind = SyncHistoryEntry::Kind;
using Reason = ConfirmationRequest::Reason;

// What a run left for one target, as the sync task records it.
enum class Event { failed, upToDate, synced, confirm, firstSync, twoWayStart, outdated, standby, offline, syncing };

// One target's outcome for one run, paired with the keys expected from the notifyNewStates call
// that follows it.
struct Step {
    std::string target;
    Event event;
    std::string text;  // message, version or writer; for confirm, the removed count
    std::vector<std::string> posted;  // keys notified by the run that follows
};

struct NotifyCase {
    std::string name;
    std::vector<Step> steps;
};

void PrintTo(const NotifyCase& c, std::ostream* out) {
    *out << c.name;
}

class NotifyTest : public ::testing::TestWithParam<NotifyCase> {
protected:
    testing::CoordinatorTestbed bed;

    // Mimics what a run leaves behind. Failed, upToDate and synced write both a history entry and
    // a status, so the coordinator can compare with earlier runs. The confirmation kinds and the
    // other states only set a status.
    void apply(SyncCoordinator& sync, const Step& step) {
        // Every entry and status written for one step shares this single timestamp.
        Date now = sync.now();
        auto request = [&](Reason reason) {
            ConfirmationRequest request;
            request.reason = reason;
            // The summary is fixed at 1/2/3, with the removed count parsed from text, so text must
            // be empty (giving 0) or a number. For example, "5" gives SyncSummary{1,2,3,5}, whose
            // key is confirm5.
            request.summary = SyncSummary{1, 2, 3, step.text.empty() ? 0 : std::stoi(step.text)};
            return request;
        };
        switch (step.event) {
        case Event::failed:
            sync.record(SyncHistoryEntry(now, step.target, Kind::failed, std::nullopt, step.text));
            sync.setStatus(step.target, Status::failed(step.text));
            break;
        case Event::upToDate:
            sync.record(SyncHistoryEntry(now, step.target, Kind::upToDate));
            sync.setStatus(step.target, Status::upToDate(now));
            break;
        case Event::synced:
            sync.record(SyncHistoryEntry(now, step.target, Kind::applied, SyncSummary{1, 0, 0, 0}));
            sync.setStatus(step.target, Status::synced(SyncSummary{1, 0, 0, 0}, now));
            break;
        case Event::confirm: sync.setStatus(step.target, Status::needsConfirmation(request(Reason::largeRemoval))); break;
        case Event::firstSync: sync.setStatus(step.target, Status::needsConfirmation(request(Reason::firstSync))); break;
        case Event::twoWayStart:
            sync.setStatus(step.target, Status::needsConfirmation(request(Reason::twoWayStart)));
            break;
        case Event::outdated: sync.setStatus(step.target, Status::extensionOutdated(step.text)); break;
        case Event::standby: sync.setStatus(step.target, Status::standby(step.text)); break;
        case Event::offline: sync.setStatus(step.target, Status::offline()); break;
        case Event::syncing: sync.setStatus(step.target, Status::syncing()); break;
        }
    }
};

// Clearing posted before each call means each step's expectation covers only the keys from that
// step's notifyNewStates.
TEST_P(NotifyTest, TellsEachStateWorthTellingOnce) {
    bed.defaults().setStringList("syncTargets", {"A", "B"});
    SyncCoordinator& sync = bed.start();
    std::vector<std::string> posted;
    sync.notify = [&](const std::string& key, const std::string&, const std::string&) { posted.push_back(key); };
    std::size_t index = 0;
    for (const Step& step : GetParam().steps) {
        apply(sync, step);
        posted.clear();
        sync.notifyNewStates();
        EXPECT_EQ(posted, step.posted) << "step " << index;
        ++index;
    }
}

// Key format "confirm <reason> added/updated/moved/removed", matching what apply builds from the
// text "5".
const std::string confirm5 = "confirm largeRemoval 1/2/3/5";

// The table shows that a failure is told only when the same message repeats, and only once.
// Interleaving A and B failures keeps either from being told. A success, or a new message, resets
// the repeat. A largeRemoval confirmation is told once per summary, and firstSync and twoWayStart
// are never told. After offline and syncing, the same standby key is not repeated until a synced
// run comes between. A new version gives a new key, and a profile outside syncTargets is never
// told.
INSTANTIATE_TEST_SUITE_P(
    Table, NotifyTest,
    ::testing::Values(
        NotifyCase{"failureToldOnceItRepeats",
                   {{"A", Event::failed, "boom", {}},
                    {"A", Event::failed, "boom", {"failed boom"}},
                    {"A", Event::failed, "boom", {}}}},
        NotifyCase{"alternatingFailuresNeverTold",
                   {{"A", Event::failed, "boom", {}},
                    {"B", Event::failed, "bang", {}},
                    {"A", Event::failed, "boom", {}},
                    {"B", Event::failed, "bang", {}},
                    {"A", Event::failed, "boom", {}}}},
        NotifyCase{"toldAgainAfterASuccess",
                   {{"A", Event::failed, "boom", {}},
                    {"A", Event::failed, "boom", {"failed boom"}},
                    {"A", Event::upToDate, "", {}},
                    {"A", Event::failed, "boom", {}},
                    {"A", Event::failed, "boom", {"failed boom"}}}},
        NotifyCase{"anotherFailureMessage",
                   {{"A", Event::failed, "boom", {}},
                    {"A", Event::failed, "boom", {"failed boom"}},
                    {"A", Event::failed, "bang", {}},
                    {"A", Event::failed, "bang", {"failed bang"}}}},
        NotifyCase{"sameConfirmationOnce",
                   {{"A", Event::confirm, "5", {confirm5}},
                    {"A", Event::confirm, "5", {}},
                    {"A", Event::confirm, "6", {"confirm largeRemoval 1/2/3/6"}}}},
        NotifyCase{"firstSyncAndTwoWayStartNeverTold",
                   {{"A", Event::confirm, "5", {confirm5}},
                    {"A", Event::firstSync, "5", {}},
                    {"A", Event::twoWayStart, "5", {}},
                    {"A", Event::confirm, "5", {}}}},
        NotifyCase{"offlineKeepsTheLastKey",
                   {{"A", Event::standby, "Attic", {"standby Attic"}},
                    {"A", Event::offline, "", {}},
                    {"A", Event::syncing, "", {}},
                    {"A", Event::standby, "Attic", {}},
                    {"A", Event::synced, "", {}},
                    {"A", Event::standby, "Attic", {"standby Attic"}}}},
        NotifyCase{"eachTargetInOrder",
                   {{"B", Event::outdated, "0.5", {"outdated 0.5"}},
                    {"A", Event::standby, "Attic", {"standby Attic"}},
                    {"B", Event::outdated, "0.5.1", {"outdated 0.5.1"}}}},
        NotifyCase{"notATarget", {{"Z", Event::standby, "Attic", {}}}}),
    [](const auto& info) { return info.param.name; });

// Four targets in four notifiable states; the posts come in target order A to D as key, title,
// body.
TEST(NotifyTextTest, TitlesAndBodies) {
    testing::CoordinatorTestbed bed;
    bed.defaults().setStringList("syncTargets", {"A", "B", "C", "D"});
    SyncCoordinator& sync = bed.start();
    std::vector<std::vector<std::string>> posted;
    sync.notify = [&](const std::string& key, const std::string& title, const std::string& body) {
        posted.push_back({key, title, body});
    };
    ConfirmationRequest request;
    request.reason = Reason::largeChange;
    request.summary = SyncSummary{0, 4, 1, 0};
    sync.setStatus("A", Status::needsConfirmation(request));
    sync.setStatus("B", Status::extensionOutdated("0.5.2"));
    sync.setStatus("C", Status::standby("Attic"));
    // Two identical failures for D, then a paused entry with no profile. D is still told, so that
    // untargeted entry does not break the repeat.
    sync.record(SyncHistoryEntry(sync.now(), "D", Kind::failed, std::nullopt, "The browser didn't answer in time"));
    sync.record(SyncHistoryEntry(sync.now(), "D", Kind::failed, std::nullopt, "The browser didn't answer in time"));
    sync.record(SyncHistoryEntry(sync.now(), std::nullopt, Kind::paused));
    sync.setStatus("D", Status::failed("The browser didn't answer in time"));
    sync.notifyNewStates();
    EXPECT_EQ(posted,
              (std::vector<std::vector<std::string>>{
                  {"confirm largeChange 0/4/1/0", "Quendral is waiting for your confirmation",
                   "many moves or renames (0 added \u00B7 4 updated \u00B7 1 moved \u00B7 0 removed). Nothing is written "
                   "until you confirm in Quendral's menu."},
                  {"outdated 0.5.2", "Update the Quendral extension",
                   "The extension in a profile is version 0.5.2: reload it from the browser's Extensions page."},
                  {"standby Attic", "Another computer writes these bookmarks",
                   "Attic keeps this profile equal to the reference, so this computer waits. You can switch from "
                   "Quendral's menu."},
                  {"failed The browser didn't answer in time", "Quendral can't sync", "The browser didn't answer in time"},
              }));
    // One remembered key per notified target.
    EXPECT_EQ(sync.lastNotified.size(), 4u);
}

// Runs once with permission granted and once with it refused.
TEST(NotifierPostTest, EveryPostReplacesTheLastAndARefusalSilencesThem) {
    for (bool grants : {true, false}) {
        testing::CoordinatorTestbed bed;
        bed.defaults().setStringList("syncTargets", {"A", "B"});
        testing::RecordingNotifier notifier(grants);
        SyncCoordinator& sync = bed.start();
        // postingTo forwards each notify call to the platform notifier.
        sync.notify = SyncCoordinator::postingTo(notifier);
        sync.setStatus("A", Status::standby("Attic"));
        sync.setStatus("B", Status::extensionOutdated("0.1"));
        sync.notifyNewStates();
        // Two states to post, but permission is asked for only once.
        EXPECT_EQ(notifier.questions, 1);
        if (grants) {
            ASSERT_EQ(notifier.posts.size(), 2u);
            // Both posts land under "status", and the shown one is the later (B's outdated) title,
            // so each post replaces the last.
            EXPECT_EQ(notifier.shown("status")->title, "Update the Quendral extension");
        } else {
            EXPECT_TRUE(notifier.posts.empty());
        }
    }
}

// Known reasons get wording, an absent reason gives "?", and an unknown one is returned as is. A
// summary that is absent or all zero reads "nothing to change". Otherwise the four counts are
// joined with middle dots in the order added, updated, moved, removed.
TEST(HistoryTextTest, ReasonsAndSummaries) {
    EXPECT_EQ(HistoryText::reasonText(std::nullopt), "?");
    EXPECT_EQ(HistoryText::reasonText("firstSync"), "first sync");
    EXPECT_EQ(HistoryText::reasonText("chromeContentChanged"), "most of Quendral's bookmarks are gone from the profile");
    EXPECT_EQ(HistoryText::reasonText("somethingNew"), "somethingNew");
    EXPECT_EQ(HistoryText::summaryText(std::nullopt), "nothing to change");
    EXPECT_EQ(HistoryText::summaryText(SyncSummary{}), "nothing to change");
    EXPECT_EQ(HistoryText::summaryText(SyncSummary{1, 0, 0, 12}),
              "1 added \u00B7 0 updated \u00B7 0 moved \u00B7 12 removed");
}

}  // namespace
}  // namespace quendral
