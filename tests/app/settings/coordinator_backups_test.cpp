// The Backups tab on the application's own coordinator and hub, over the
// hub's fakes with a scripted runner.

#include "app/settings/coordinator_backups.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/settings/backup_settings.h"
#include "app/ui/wrapping_label.h"
#include "core/support/day_calendar.h"
#include "tests/support/coordination/coordinator_testbed.h"
#include "tests/support/ui/fake_view_environment.h"
#include "tests/support/ui/widget_application.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;

// Fixture with one target profile "A" and a reference profile "R". The view is built only when a
// test calls open(), so a test can first seed backups, defaults or runner behaviour.
class CoordinatorBackupsTest : public ::testing::Test {
protected:
    CoordinatorBackupsTest() {
        // Runs stay unstubbed unless a test needs one held open; the refusal test turns stubbing
        // on with a one-hour run length.
        bed.stubRuns = false;
        // Written before start(), so the coordinator starts with reference R and the single target
        // A.
        bed.defaults().setString("syncReference", "profile:R");
        bed.defaults().setStringList("syncTargets", {"A"});
        // The port wraps whatever start() returns; the restart test resets it and calls start()
        // again after changing defaults.
        port = std::make_unique<CoordinatorBackups>(bed.start());
        // Connection "c-A" announces profile A in Chrome, which is where the "Google Chrome" in
        // A's label comes from; the change test later disconnects this same connection.
        bed.bed.hello("c-A", "A", Browser::withID("chrome"));
        bed.bed.clock.advance(1min);
    }

    SyncCoordinator& sync() { return *bed.coordinator; }

    // A backup of A's tree as the extension gives it, a day old.
    std::filesystem::path backupOfA() {
        // Saves bed.tree as A's backup, dated a day before the coordinator's clock, under standard
        // retention and a UTC day calendar. Returns the file's path, which the refusal test turns
        // back into a date through BackupStore::date.
        return sync().backupStore().save(ChromeBookmarks::fromJson(bed.tree), std::nullopt, "A", sync().now() - 24h,
                                         BackupRetention::standard(), DayCalendar("UTC"));
    }

    // Builds the view over the port and the fake environment, shows it, then settles so the first
    // listing is in place before any assertion.
    void open() {
        view = std::make_unique<BackupSettings>(*port, environment.environment());
        view->show();
        settle();
    }
    void settle() {
        // The testbed's pending work runs first, so any Qt events it posts are delivered by the
        // processEvents call that follows.
        bed.finish();
        QApplication::processEvents();
    }

    // Declared first, so the widget application exists before the testbed and the view; members
    // are destroyed in reverse order, so the view goes before the port and the port before the
    // testbed.
    testing::WidgetApplicationReady app;
    testing::CoordinatorTestbed bed;
    std::unique_ptr<CoordinatorBackups> port;
    testing::FakeViewEnvironment environment;
    std::unique_ptr<BackupSettings> view;
};

// A's label is an ellipsis, the id, a middle dot and the hello's browser name; R is labelled
// "Reference". The store lives under the testbed folder in support/backups, and the port's clock
// is the coordinator's.
TEST_F(CoordinatorBackupsTest, TheTabOffersTheCoordinatorsProfilesNamedByTheHub) {
    open();
    EXPECT_EQ(BackupSettings::profiles(*port), (std::vector<std::string>{"A", "R"}));
    EXPECT_EQ(BackupSettings::profileLabel(*port, "A"), QStringLiteral("\u2026A \u00B7 Google Chrome"));
    EXPECT_EQ(BackupSettings::profileLabel(*port, "R"), QStringLiteral("\u2026R \u00B7 Reference"));
    EXPECT_EQ(port->backupStore().directory, bed.bed.folder / "support" / "backups");
    EXPECT_EQ(port->now(), sync().now());
}

TEST_F(CoordinatorBackupsTest, ChangesOfTheSettingsTheHubAndOfBeingBusyArePassedOn) {
    int changes = 0;
    // Counts every changed signal from the port; a step passes if the count rises at all, because
    // one change may emit more than once.
    QObject::connect(port.get(), &BackupsCoordinator::changed, [&] { ++changes; });
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Step> steps{
        {"targets",
         [&] {
             sync().setTargets({"A", "B"});
             // finish() runs the work the new targets start before the count is read.
             bed.finish();
         }},
        {"a restore begins", [&] { sync().beginRestore(); }},
        {"it ends", [&] { sync().endRestore(); }},
        {"reference", [&] { sync().setReference(SyncReference::safari()); }},
        {"a profile leaves", [&] { bed.bed.disconnect("c-A"); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        int before = changes;
        step.change();
        EXPECT_GT(changes, before);
    }
    // After all the steps, the port reports the coordinator's present state: the Safari reference
    // set by step four and targets A and B from step one.
    EXPECT_EQ(port->reference(), SyncReference::safari());
    EXPECT_EQ(port->targets(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(CoordinatorBackupsTest, ASnapshotSavedFromTheTabIsListedOnTop) {
    // One backup exists before the view opens, so the list starts with exactly one item.
    backupOfA();
    // The fake alert answers the name prompt with button 0 and "  Trip  "; the stored name "Trip"
    // shows the surrounding spaces are trimmed.
    environment.alerts.nextAnswer = ui::AlertAnswer{0, QStringLiteral("  Trip  ")};
    open();
    ASSERT_EQ(view->state().items.size(), 1u);
    auto* save = view->findChild<QPushButton*>(QStringLiteral("saveSnapshotButton"));
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(save, Qt::LeftButton);
    settle();
    ASSERT_EQ(view->state().items.size(), 2u);
    // The new snapshot sorts first, becomes the selection by its url, and leaves no message.
    EXPECT_EQ(view->state().items.front().snapshotName, "Trip");
    EXPECT_EQ(view->state().selection, view->state().items.front().url);
    EXPECT_EQ(view->state().message, std::nullopt);
}

TEST_F(CoordinatorBackupsTest, TheCoordinatorRefusesARestoreWhileASyncRuns) {
    std::filesystem::path backup = backupOfA();
    // The item is built from the saved path and the date read back from its name; the optional is
    // dereferenced because the file was just saved with a date.
    SyncCoordinator::BackupItem item{backup, *BackupStore::date(backup), false, std::nullopt};
    // A stubbed run lasting an hour keeps the manual sync in progress, so isBusy stays true during
    // the restore attempt.
    bed.stubRuns = true;
    bed.runLength = 1h;
    sync().requestSync("manual");
    bed.settle();
    ASSERT_TRUE(port->isBusy());
    std::exception_ptr refused;
    // The coroutine catches whatever restore throws, either when it is called or at co_await, and
    // keeps it for errorMessage.
    auto attempt = [&]() -> QCoro::Task<> {
        try {
            QCoro::Task<SyncSummary> restoring = port->restore(item, "A");
            co_await restoring;
        } catch (...) {
            refused = std::current_exception();
        }
    };
    // Held in a local so the coroutine stays alive while bed.settle drives it to the refusal.
    QCoro::Task<> task = attempt();
    bed.settle();
    ASSERT_TRUE(refused);
    EXPECT_EQ(SyncCoordinator::errorMessage(refused), "A sync is under way: try again in a moment.");
}

TEST_F(CoordinatorBackupsTest, ARestoreThatStopsAfterWritingSaysItDidNotFinishAndSyncingIsPaused) {
    backupOfA();
    struct Case {
        const char* name;
        bool beganWriting;
        QString message;
    };
    // Both cases run in order against the same open view and runner.
    const std::vector<Case> cases{
        {"before it wrote", false, QStringLiteral("The browser didn't answer in time")},
        {"after it began writing", true,
         QStringLiteral("The restore did not finish: the browser didn't answer in time. Syncing is paused until you "
                        "resume it from the menu.")},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bed.runner.restoreBeginsWriting = c.beganWriting;
        // Each case makes A's restore fail with a timeout; only the second case first marks the
        // restore as having begun writing.
        bed.runner.willFailRestore("A", ChromeRequestError(ChromeRequestError::Kind::timeout));
        environment.alerts.nextAnswer = ui::AlertAnswer{0, {}};
        auto* restore = view->findChild<QPushButton*>(QStringLiteral("restoreButton"));
        ASSERT_NE(restore, nullptr);
        QTest::mouseClick(restore, Qt::LeftButton);
        settle();
        // The runner's record of restore calls accumulates across cases: 1 after the first case
        // and 2 after the second, so each case adds exactly one call.
        EXPECT_EQ(bed.runner.callsOf("restore").size(), c.beganWriting ? 2u : 1u);
        // Failing before writing, the message is only the error text; failing after writing, the
        // message adds that syncing is paused.
        EXPECT_EQ(view->state().message, c.message);
        // Only a restore that began writing leaves a pause, and the first case leaves none to
        // carry into the second.
        EXPECT_EQ(sync().pausedUntil().has_value(), c.beganWriting);
    }
}

TEST_F(CoordinatorBackupsTest, AfterARestartTheTabSaysThatARestoreDidNotFinishUntilSyncingResumes) {
    // As a restore cut short leaves the settings for the next start.
    bed.defaults().setString("unfinishedRestore", "A");
    // The old port is released before start() runs again, so the new coordinator reads
    // "unfinishedRestore" on its own startup.
    port.reset();
    port = std::make_unique<CoordinatorBackups>(bed.start());
    open();
    auto* line = view->findChild<ui::WrappingLabel*>(QStringLiteral("message"));
    ASSERT_NE(line, nullptr);
    // The message line is visible within the view from the first listing, naming A by its profile
    // label.
    EXPECT_TRUE(line->isVisibleTo(view.get()));
    EXPECT_EQ(line->text(), QStringLiteral("A restore of \u2026A \u00B7 Google Chrome did not finish, so syncing is "
                                           "paused until you resume it from the menu."));

    // Resuming syncing clears the pause, and after a settle the line is hidden.
    sync().resume();
    settle();
    EXPECT_FALSE(line->isVisibleTo(view.get()));
}

}  // namespace
}  // namespace quendral
