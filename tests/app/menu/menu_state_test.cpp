/*
 * Checks menuState, which turns the model's values, a version string and a date style into what
 * the menu shows, and checkAgain, which drives the model. Each test sets fields on the fixture's
 * FakeMenuModel and rebuilds the state through state(). It then compares one group of fields: the
 * check button, the pause line and resume item, the last-changes line or the title. Table cases
 * run in a loop under SCOPED_TRACE so a failure names its case. The model is shared across
 * iterations, so each loop sets or clears every field its cases vary.
 */
#include "app/menu/menu_state.h"

#include <gtest/gtest.h>

#include "tests/support/menu/fake_menu_model.h"

namespace quendral {
namespace {

using namespace std::chrono;

// Every date in the expectations is formatted in US English and UTC, so the clock times below do
// not depend on the machine running the tests.
const DateStyle style{QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone("UTC")};
// Friday 14 March 2025 at 9:15 UTC; the pause and last-changes texts are derived from it, e.g.
// friday plus one hour reads 10:15 AM.
const Date friday = sys_days{year{2025} / 3 / 14} + hours(9) + minutes(15);

// Builds an applied history entry for target A1B2 at friday, with or without a summary, for the
// last-changes cases.
SyncHistoryEntry applied(std::optional<SyncSummary> summary) {
    return SyncHistoryEntry(friday, "A1B2", SyncHistoryEntry::Kind::applied, summary);
}

class MenuStateTest : public ::testing::Test {
protected:
    testing::FakeMenuModel model_;

    // Two targets and Safari as the reference are what an idle check button needs to be enabled.
    void SetUp() override {
        model_.targetsValue = {"A1B2", "C3D4"};
        model_.referenceValue = SyncReference::safari();
    }
    // Rebuilt on each call, so every expectation sees the model's current fields.
    MenuState state() const { return menuState(model_, QStringLiteral("0.1.0"), style); }
};

TEST_F(MenuStateTest, TheCheckButtonIsDisabledWithoutTargetsOrReferenceOrWhileBusy) {
    struct Case {
        const char* name;
        std::vector<std::string> targets;
        bool hasReference;
        bool busy;
        bool enabled;
    };
    const Case cases[] = {
        {"targets and a reference, idle", {"A1B2"}, true, false, true},
        {"no target", {}, true, false, false},
        {"no reference", {"A1B2"}, false, false, false},
        {"busy", {"A1B2"}, true, true, false},
        {"nothing at all", {}, false, true, false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        model_.targetsValue = testCase.targets;
        // Any profile reference stands for having one; the case only switches between present and
        // absent.
        model_.referenceValue = testCase.hasReference ? std::optional(SyncReference::profile("R")) : std::nullopt;
        model_.isBusyValue = testCase.busy;
        MenuState shown = state();
        EXPECT_EQ(shown.checkEnabled, testCase.enabled);
        // The pause menu stays usable either way.
        EXPECT_FALSE(shown.showsResume);
    }
}

TEST_F(MenuStateTest, TheCheckButtonReadsCheckAgainWhileATargetWaitsForConfirmation) {
    using Status = SyncCoordinator::Status;
    // An empty request is enough to count as waiting for confirmation; its contents play no part
    // here.
    const Status waits = Status::needsConfirmation(ConfirmationRequest{});
    struct Case {
        const char* name;
        std::map<std::string, SyncCoordinator::Status> statuses;
        std::vector<std::string> targets;
        const char* label;
        const char* toolTip;
    };
    // As these cases show, the label turns to Check Again only when a status needing confirmation
    // belongs to a current target. A waiting profile outside the targets, a target with no
    // recorded state, and failed or standby statuses all leave Sync now with an empty tooltip.
    const Case cases[] = {
        {"the second of two waits", {{"C3D4", waits}}, {"A1B2", "C3D4"}, "Check Again",
         "Check again, without writing"},
        {"none waits", {{"C3D4", Status::synced({}, friday)}}, {"A1B2", "C3D4"}, "Sync now", ""},
        {"a waiting profile that is no target", {{"E5F6", waits}}, {"A1B2"}, "Sync now",
         ""},
        {"a target without state counts as waiting to sync, not to confirm", {}, {"A1B2"}, "Sync now", ""},
        {"no targets", {}, {}, "Sync now", ""},
        {"failed and standby do not ask", {{"A1B2", Status::failed("x")}, {"C3D4", Status::standby("Office")}},
         {"A1B2", "C3D4"}, "Sync now", ""},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Drops the states of the previous case, since model_ is shared by all iterations.
        model_.states.clear();
        // Indexing the map creates a state for each listed id; ids not listed have none.
        for (const auto& [id, status] : testCase.statuses) model_.states[id].status = status;
        model_.targetsValue = testCase.targets;
        EXPECT_EQ(state().checkLabel, QString::fromUtf8(testCase.label));
        EXPECT_EQ(state().checkToolTip, QString::fromUtf8(testCase.toolTip));
    }
}

TEST_F(MenuStateTest, PauseLabelsAndResume) {
    struct Case {
        const char* name;
        std::optional<Date> pausedUntil;
        std::optional<QString> label;
    };
    // A null end means not paused and no label. Other ends show a time without a date, even one
    // already past: friday minus 30 hours reads 3:15 AM of the day before. Only distantFuture
    // itself reads until you resume; one second before it is formatted as an ordinary time.
    const Case cases[] = {
        {"not paused", std::nullopt, std::nullopt},
        {"until resumed", SyncCoordinator::distantFuture(), QStringLiteral("Paused until you resume")},
        {"for an hour: the time without a date", friday + hours(1), QStringLiteral("Paused until 10:15 AM")},
        {"a pause whose end has passed", friday - hours(30), QStringLiteral("Paused until 3:15 AM")},
        {"a date near the distant future is a date", SyncCoordinator::distantFuture() - seconds(1),
         QStringLiteral("Paused until 11:47 PM")},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        model_.pausedUntilValue = testCase.pausedUntil;
        EXPECT_EQ(state().pauseLabel, testCase.label);
        // Resume is offered exactly when an end is set, whether or not it has passed.
        EXPECT_EQ(state().showsResume, testCase.pausedUntil.has_value());
    }
    // A restore that did not finish is why syncing is paused.
    model_.pausedUntilValue = SyncCoordinator::distantFuture();
    // With an unfinished restore the label gains a reason after a colon, and resume stays
    // available.
    model_.restoreUnfinishedValue = true;
    EXPECT_EQ(state().pauseLabel, QStringLiteral("Paused until you resume: a restore did not finish"));
    EXPECT_TRUE(state().showsResume);
}

TEST_F(MenuStateTest, LastChangesShowTheNewestAppliedEntryWithItsSummary) {
    struct Case {
        const char* name;
        std::optional<SyncHistoryEntry> change;
        std::optional<QString> line;
    };
    // The four summary numbers read added, updated, moved, removed in order, joined with
    // non-breaking spaces and middle dots. A zero count still shows when another is non-zero,
    // while a missing summary and an all-zero one both read nothing to change.
    const Case cases[] = {
        {"no applied entry", std::nullopt, std::nullopt},
        {"with a summary", applied(SyncSummary{3, 0, 12, 1}),
         QStringLiteral("Last changes: Mar 14, 2025, 9:15 AM\u00A0· 3\u00A0added\u00A0· 0\u00A0updated\u00A0· "
                        "12\u00A0moved\u00A0· 1\u00A0removed")},
        {"without a summary", applied(std::nullopt),
         QStringLiteral("Last changes: Mar 14, 2025, 9:15 AM\u00A0· nothing to change")},
        {"with a summary of zeros", applied(SyncSummary{}),
         QStringLiteral("Last changes: Mar 14, 2025, 9:15 AM\u00A0· nothing to change")},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        model_.lastChangeValue = testCase.change;
        EXPECT_EQ(state().lastChanges, testCase.line);
    }
    // The line stays while paused.
    model_.lastChangeValue = applied(std::nullopt);
    model_.pausedUntilValue = SyncCoordinator::distantFuture();
    EXPECT_TRUE(state().lastChanges.has_value());
}

TEST_F(MenuStateTest, TheTitleCarriesTheVersionOrAQuestionMark) {
    EXPECT_EQ(state().title, QStringLiteral("Quendral 0.1.0"));
    // A missing version and an empty one both give the question mark.
    EXPECT_EQ(menuState(model_, std::nullopt, style).title, QStringLiteral("Quendral ?"));
    EXPECT_EQ(menuState(model_, QString(), style).title, QStringLiteral("Quendral ?"));
}

TEST_F(MenuStateTest, CheckAgainTakesItsFourStepsInOrder) {
    // The model records each call as a string, so this list is the order checkAgain calls in:
    // reload, install the hosts, ping, and the manual sync request last.
    checkAgain(model_);
    EXPECT_EQ(model_.calls,
              (std::vector<std::string>{"reloadSafari", "installNativeHosts", "pingAll", "requestSync manual"}));
}

}  // namespace
}  // namespace quendral
