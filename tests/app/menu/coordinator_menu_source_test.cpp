/*
 * Tests CoordinatorMenuSource, through which the menu reads a live SyncCoordinator. It must pass
 * on the coordinator's targets, reference, pause, confirmation waits, last applied change and
 * unfinished restore, and emit changed when any of them moves. Each test starts a real coordinator
 * from CoordinatorTestbed and counts the changed signals with a QSignalSpy.
 */
#include "app/menu/coordinator_menu_source.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/menu/menu_state.h"
#include "tests/support/coordination/coordinator_testbed.h"
#include "tests/support/ui/widget_application.h"

namespace quendral {
namespace {

class CoordinatorMenuSourceTest : public ::testing::Test {
protected:
    testing::WidgetApplicationReady application_;
    testing::CoordinatorTestbed bed_;
};

TEST_F(CoordinatorMenuSourceTest, TheMenuReadsTheCoordinatorAndHearsOfItsChanges) {
    SyncCoordinator& coordinator = bed_.start();
    CoordinatorMenuSource source(coordinator);
    QSignalSpy changes(&source, &MenuSource::changed);
    // A fixed US English locale and UTC time zone keep the labels the same on any machine.
    const DateStyle style{QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone("UTC")};

    coordinator.setReference(SyncReference::safari());
    coordinator.setTargets({"A1B2"});
    bed_.settle();
    EXPECT_EQ(source.targets(), std::vector<std::string>{"A1B2"});
    EXPECT_EQ(source.reference(), SyncReference::safari());
    // At least two signals, one each for the reference and the targets; the exact number is left
    // open.
    EXPECT_GE(changes.count(), 2);

    // Baseline, so the pause must add at least one signal of its own.
    int before = static_cast<int>(changes.count());
    coordinator.pause(std::nullopt);
    EXPECT_GT(changes.count(), before);
    EXPECT_EQ(menuState(source, QStringLiteral("1.0"), style).pauseLabel, QStringLiteral("Paused until you resume"));
    EXPECT_FALSE(source.restoreUnfinished());

    coordinator.setStatus("A1B2", SyncCoordinator::Status::needsConfirmation(ConfirmationRequest{}));
    EXPECT_TRUE(waitsForConfirmation(source));

    // Nothing has been applied yet, so there is no last change until an applied entry is recorded.
    EXPECT_EQ(source.lastChange(), std::nullopt);
    coordinator.record(SyncHistoryEntry(coordinator.now(), "A1B2", SyncHistoryEntry::Kind::applied, SyncSummary{1, 0, 0, 0}));
    ASSERT_TRUE(source.lastChange().has_value());
    EXPECT_EQ(source.lastChange()->summary, (SyncSummary{1, 0, 0, 0}));
}

TEST_F(CoordinatorMenuSourceTest, AfterARestoreThatDidNotFinishTheMenuSaysWhySyncingIsPaused) {
    const DateStyle style{QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone("UTC")};
    // As a restore cut short leaves the settings for the next start.
    bed_.defaults().setString("unfinishedRestore", "A1B2");
    SyncCoordinator& coordinator = bed_.start();
    CoordinatorMenuSource source(coordinator);
    QSignalSpy changes(&source, &MenuSource::changed);
    EXPECT_TRUE(source.restoreUnfinished());
    MenuState state = menuState(source, QStringLiteral("1.0"), style);
    EXPECT_EQ(state.pauseLabel, QStringLiteral("Paused until you resume: a restore did not finish"));
    EXPECT_TRUE(state.showsResume);

    // Resuming clears the unfinished restore, signals, and leaves no pause label at all.
    coordinator.resume();
    EXPECT_GT(changes.count(), 0);
    EXPECT_FALSE(source.restoreUnfinished());
    EXPECT_EQ(menuState(source, QStringLiteral("1.0"), style).pauseLabel, std::nullopt);
}

}  // namespace
}  // namespace quendral
