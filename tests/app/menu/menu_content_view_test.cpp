/*
 * Tests MenuContentView, the panel the menu shows: its buttons, its pause menu and the lines it
 * draws from the model. The FakeMenuModel is passed as both of its first two arguments, so one
 * fake supplies the state and records each command as a string in calls. A FakeClock moved to
 * 09:15 UTC and fixed US English/UTC dates make every time predictable. A change reaches the panel
 * only after the model's notify and one turn of the event loop, which settle() supplies.
 */
#include "app/menu/menu_content_view.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/menu/tomorrow_morning.h"
#include "app/ui/symbol_label.h"
#include "app/ui/wrapping_label.h"
#include "tests/support/menu/fake_menu_model.h"
#include "tests/support/platform/fake_clock.h"
#include "tests/support/ui/widget_application.h"

namespace quendral {
namespace {

using namespace std::chrono;
using Calls = std::vector<std::string>;

class MenuContentViewTest : public ::testing::Test {
protected:
    testing::WidgetApplicationReady application_;
    testing::FakeMenuModel model_;
    testing::FakeClock clock_;  // 2025-03-14 00:00 UTC
    std::unique_ptr<MenuContentView> view_;

    void SetUp() override {
        // From midnight to 09:15 UTC, so one hour of pause ends at 10:15 and tomorrow morning is
        // Mar 15, 08:00.
        clock_.advance(hours(9) + minutes(15));
        model_.targetsValue = {"A1B2", "C3D4"};
        model_.referenceValue = SyncReference::safari();
        view_ = std::make_unique<MenuContentView>(model_, model_, clock_, QStringLiteral("0.1.0"), nullptr,
                                                  DateStyle{QLocale(QLocale::English, QLocale::UnitedStates),
                                                            QTimeZone("UTC")});
        view_->show();
        QApplication::processEvents();
    }

    template <typename Widget>
    Widget& find(const char* name) {
        auto* widget = view_->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return *widget;
    }
    // Pause actions are found by object name inside the pause button's menu.
    QAction& action(const char* name) { return *find<QToolButton>("pauseMenu").menu()->findChild<QAction*>(name); }
    // isVisibleTo the view, so the answer does not depend on the top-level window being mapped on
    // screen.
    bool shown(const char* name) { return find<QWidget>(name).isVisibleTo(view_.get()); }
    void settle() { QApplication::processEvents(); }
};

TEST_F(MenuContentViewTest, PausingForOneHourPausesFor3600SecondsAndShowsTheTime) {
    EXPECT_FALSE(shown("pauseLabel"));
    action("pauseForOneHour").trigger();
    // The pause is sent as an absolute time: 09:15 + 1 hour = 10:15 UTC.
    EXPECT_EQ(model_.calls, Calls{"pause 2025-03-14T10:15:00Z"});
    settle();
    EXPECT_TRUE(shown("pauseLabel"));
    EXPECT_EQ(find<ui::SymbolLabel>("pauseLabel").text(), QStringLiteral("Paused until 10:15 AM"));
    // Resume takes the place of the check button and the pause menu.
    EXPECT_TRUE(shown("resumeButton"));
    EXPECT_FALSE(shown("checkButton"));
    EXPECT_FALSE(shown("pauseMenu"));

    QTest::mouseClick(&find<QPushButton>("resumeButton"), Qt::LeftButton);
    settle();
    EXPECT_EQ(model_.calls, (Calls{"pause 2025-03-14T10:15:00Z", "resume"}));
    EXPECT_FALSE(shown("pauseLabel"));
    EXPECT_TRUE(shown("checkButton"));
}

TEST_F(MenuContentViewTest, ThePauseMenuOffersItsThreeChoicesInOrder) {
    QList<QAction*> actions = find<QToolButton>("pauseMenu").menu()->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("For 1 hour"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Until tomorrow morning"));
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Until I resume"));
    EXPECT_EQ(find<QToolButton>("pauseMenu").text(), QStringLiteral("Pause"));

    action("pauseUntilTomorrowMorning").trigger();
    action("pauseUntilResumed").trigger();
    // Tomorrow morning from Mar 14, 09:15 is Mar 15, 08:00 UTC; the last choice passes no time.
    EXPECT_EQ(model_.calls, (Calls{"pause 2025-03-15T08:00:00Z", "pause until resumed"}));
    settle();
    EXPECT_EQ(find<ui::SymbolLabel>("pauseLabel").text(), QStringLiteral("Paused until you resume"));
}

TEST_F(MenuContentViewTest, CheckAgainReloadsInstallsPingsAndRequestsInThatOrder) {
    // With a target waiting for confirmation the button reads "Check Again" and gets a tooltip;
    // with no waits it goes back to "Sync now" with none.
    model_.waitForConfirmation("C3D4");
    model_.notify();
    settle();
    QPushButton& check = find<QPushButton>("checkButton");
    EXPECT_EQ(check.text(), QStringLiteral("Check Again"));
    EXPECT_TRUE(check.toolTip().contains(QStringLiteral("Check again, without writing")));
    QTest::mouseClick(&check, Qt::LeftButton);
    // The order is fixed: reload, install the native hosts, ping, then the manual sync request.
    EXPECT_EQ(model_.calls, (Calls{"reloadSafari", "installNativeHosts", "pingAll", "requestSync manual"}));

    model_.states.clear();
    model_.notify();
    settle();
    EXPECT_EQ(check.text(), QStringLiteral("Sync now"));
    EXPECT_TRUE(check.toolTip().isEmpty());
}

// Without targets the check button stays visible but disabled, so a click records nothing, while
// pausing is still allowed.
TEST_F(MenuContentViewTest, TheCheckButtonIsShownButDisabledWithoutTargets) {
    model_.targetsValue.clear();
    model_.notify();
    settle();
    EXPECT_TRUE(shown("checkButton"));
    EXPECT_FALSE(find<QPushButton>("checkButton").isEnabled());
    EXPECT_TRUE(find<QToolButton>("pauseMenu").isEnabled());
    QTest::mouseClick(&find<QPushButton>("checkButton"), Qt::LeftButton);
    EXPECT_TRUE(model_.calls.empty());
}

// Three notifies before one settle: the panel must refresh once, on the next turn, and issue no
// command to the model.
TEST_F(MenuContentViewTest, ARefreshAfterModelChangesWritesNothingAndComesOncePerTurn) {
    int refreshes = 0;
    model_.pausedUntilValue = SyncCoordinator::distantFuture();
    model_.lastChangeValue =
        SyncHistoryEntry(clock_.wallTime(), "A1B2", SyncHistoryEntry::Kind::applied, SyncSummary{1, 2, 3, 4});
    model_.isBusyValue = true;
    model_.notify();
    model_.notify();
    model_.notify();
    // Nothing is shown before the next turn of the event loop.
    EXPECT_FALSE(shown("pauseLabel"));
    // Connected only after the notifies, so it counts signals raised during the refresh itself;
    // zero means refreshing does not make the model signal again.
    QObject::connect(&model_, &MenuSource::changed, [&] { ++refreshes; });
    settle();
    EXPECT_TRUE(shown("pauseLabel"));
    // Non-breaking spaces keep each number with its word, so the summary can break only after a
    // dot.
    EXPECT_EQ(find<ui::WrappingLabel>("lastChangesLine").text(),
              QStringLiteral("Last changes: Mar 14, 2025, 9:15 AM\u00A0· 1\u00A0added\u00A0· 2\u00A0updated\u00A0· "
                             "3\u00A0moved\u00A0· 4\u00A0removed"));
    EXPECT_TRUE(model_.calls.empty());
    EXPECT_EQ(refreshes, 0);

    model_.pausedUntilValue.reset();
    model_.isBusyValue = false;
    model_.notify();
    settle();
    EXPECT_TRUE(model_.calls.empty());
}

// Large counts make a long line that has to wrap at every width tried.
TEST_F(MenuContentViewTest, TheLastChangesWrapOnlyBetweenTheirItems) {
    model_.lastChangeValue = SyncHistoryEntry(clock_.wallTime(), "A1B2", SyncHistoryEntry::Kind::applied,
                                              SyncSummary{12048, 1375, 10422, 9931});
    model_.notify();
    settle();
    auto& line = find<ui::WrappingLabel>("lastChangesLine");
    const QString text = line.text();
    // Index just past the first dot and space; breaks before it fall in the date, which may wrap
    // anywhere.
    const qsizetype summaryStart = text.indexOf(QStringLiteral("\u00B7 ")) + 2;
    // Lays the text out with the label's font at every width from 100 to 380 in steps of 5.
    for (int width = 100; width <= 380; width += 5) {
        SCOPED_TRACE(width);
        QTextLayout layout(text, line.font());
        layout.beginLayout();
        for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) row.setLineWidth(width);
        layout.endLayout();
        // Every line but the last ends at a break; a break inside the summary must come right
        // after "· ".
        for (int index = 0; index + 1 < layout.lineCount(); ++index) {
            qsizetype end = layout.lineAt(index).textStart() + layout.lineAt(index).textLength();
            // The date may wrap where it likes; the summary only after a dot.
            if (end <= summaryStart) continue;
            EXPECT_EQ(text.mid(end - 2, 2), QStringLiteral("\u00B7 ")) << text.left(end).toStdString();
        }
    }
}

// Both buttons prepare the settings before opening them, browsers first for one and none for the
// other; quit is recorded last.
TEST_F(MenuContentViewTest, SettingsAndChooseBrowsersPrepareTheSettingsThenOpenThem) {
    QTest::mouseClick(&find<QPushButton>("chooseBrowsersButton"), Qt::LeftButton);
    QTest::mouseClick(&find<QPushButton>("settingsButton"), Qt::LeftButton);
    QTest::mouseClick(&find<QPushButton>("quitButton"), Qt::LeftButton);
    EXPECT_EQ(model_.calls, (Calls{"prepareSettings browsers", "openSettings", "prepareSettings none", "openSettings",
                                   "quit"}));
}

// Fixed width of 380 with a height from heightForWidth; the title is plain text, so the version is
// never read as markup.
TEST_F(MenuContentViewTest, TheWindowIs380WideAndAsTallAsItsContent) {
    EXPECT_EQ(view_->width(), 380);
    EXPECT_EQ(find<QLabel>("title").text(), QStringLiteral("Quendral 0.1.0"));
    EXPECT_EQ(find<QLabel>("title").textFormat(), Qt::PlainText);
    int unpaused = view_->height();
    EXPECT_EQ(unpaused, view_->heightForWidth(380));

    model_.pausedUntilValue = SyncCoordinator::distantFuture();
    model_.lastChangeValue = SyncHistoryEntry(clock_.wallTime(), "A1B2", SyncHistoryEntry::Kind::applied);
    model_.notify();
    settle();
    // The pause label and last-change line make the panel taller, and its height still matches
    // heightForWidth.
    EXPECT_GT(view_->height(), unpaused);
    EXPECT_EQ(view_->height(), view_->heightForWidth(380));
}

}  // namespace
}  // namespace quendral
