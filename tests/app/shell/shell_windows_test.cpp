// The tray shell and its windows, offscreen (where there is no tray), over an
// application model on fakes.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/menu/reference_card_view.h"
#include "app/menu/sync_tree_row.h"
#include "app/menu/sync_tree_view.h"
#include "app/setup/setup_window.h"
#include "app/shell/shell_windows.h"
#include "app/shell/tray_shell.h"
#include "app/ui/wrapping_label.h"
#include "core/model/bridge.h"
#include "tests/support/application/app_model_testbed.h"
#include "tests/support/ui/fake_view_environment.h"
#include "tests/support/ui/widget_application.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// Returns the first action whose displayed text matches exactly, including the "…" character in
// "Settings…", or nullptr when none does, so each caller asserts the result before triggering it.
QAction* action(QMenu& menu, const QString& text) {
    for (QAction* candidate : menu.actions()) {
        if (candidate->text() == text) return candidate;
    }
    return nullptr;
}

// Every test starts on a configured model: setup marked done, "safari" as reference and a single
// target "tgt", which is why the menu later shows exactly one sync row.
class ShellWindowsTest : public ::testing::Test {
protected:
    ShellWindowsTest() {
        // The defaults are written before bed.start() so the model finds them already in place
        // when it starts.
        bed.defaults().setBoolean(AppModel::setupDoneKey, true);
        bed.defaults().setString(SyncCoordinator::referenceKey, "safari");
        bed.defaults().setStringList(SyncCoordinator::targetsKey, {"tgt"});
        model = &bed.start();
        // attach connects the windows to the started model, and settle runs pending work so each
        // test begins from a quiet state.
        windows.attach(*model);
        bed.settle();
    }

    // The destructor body runs before any member is destroyed, so closeAll closes the windows
    // while the model and testbed they use still exist.
    ~ShellWindowsTest() override { windows.closeAll(); }

    // Members are built in declaration order: the widget application first, then the testbed, the
    // fake environment and the browsers list, and windows last, because it takes the testbed's
    // clock, the environment and the browsers list.
    testing::WidgetApplicationReady widgets;
    testing::AppModelTestbed bed;
    AppModel* model = nullptr;
    testing::FakeViewEnvironment environment;
    // The browser search path is read from the process environment, over the testbed's paths.
    InstalledBrowsers browsers{bed.bed.paths, InstalledBrowsers::searchPathFromEnvironment()};
    ShellWindows windows{bed.bed.clock, environment.environment(), browsers};
};

TEST_F(ShellWindowsTest, WithoutATrayTheMenuOpensAsAWindowAndTheApplicationStays) {
    // Offscreen there is no tray, so hasIcon is false and a user start shows the menu as a framed
    // window. The fallback status line must appear exactly once, and the application must not
    // terminate.
    TrayShell tray(*model, windows, bed.statusLog, TrayShell::Start::byUser);
    EXPECT_FALSE(tray.hasIcon());
    ASSERT_NE(windows.menu(), nullptr);
    EXPECT_TRUE(windows.menu()->isVisible());
    EXPECT_FALSE(windows.menu()->windowFlags().testFlag(Qt::FramelessWindowHint)) << "an ordinary window";
    std::vector<std::string> lines = bed.statusLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "No system tray: the menu opens as a window"), 1);
    EXPECT_EQ(bed.terminations, 0);
}

// What Qt is asked for: Qt's own state says minimised even while a window
// manager shows the window, so whether it maps iconic and leaves the keyboard
// alone is read from a real X server (QuendralUnderAWindowManagerTest).
TEST_F(ShellWindowsTest, WithoutATrayAStartNobodyAskedForAsksForTheMenuWindowMinimizedAndALaterLaunchRestoresIt) {
    // With Start::unasked the menu is still shown, but it is minimised, is not a panel and does
    // not take activation; bringMenuForward, as a second launch would call it, restores it.
    TrayShell tray(*model, windows, bed.statusLog, TrayShell::Start::unasked);
    MenuPanel* menu = windows.menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible()) << "in the task bar";
    EXPECT_TRUE(menu->isMinimized()) << "asked for minimised";
    EXPECT_FALSE(menu->isPanel());
    EXPECT_NE(QApplication::activeWindow(), menu);

    tray.bringMenuForward();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_FALSE(menu->isMinimized());
}

TEST_F(ShellWindowsTest, WithoutATrayTheMenuWindowStaysForTheSettingsAndALaterLaunchBringsItBack) {
    TrayShell tray(*model, windows, bed.statusLog, TrayShell::Start::byUser);
    MenuPanel* menu = windows.menu();
    ASSERT_NE(menu, nullptr);
    // Opening the settings must leave the menu window visible, since without a tray nothing else
    // reopens it.
    windows.showSettings();
    EXPECT_TRUE(windows.settings()->isVisible());
    EXPECT_TRUE(menu->isVisible()) << "nothing else would bring it back";

    // Both a closed and a minimised menu window must come back through bringMenuForward, still as
    // a window rather than a panel.
    menu->close();
    tray.bringMenuForward();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_FALSE(menu->isPanel());
    menu->showMinimized();
    tray.bringMenuForward();
    EXPECT_FALSE(menu->isMinimized());

    // The setup's last step says where the menu is.
    windows.showSetup(*model);
    auto* setup = qobject_cast<SetupWindow*>(windows.setup());
    ASSERT_TRUE(setup && setup->view());
    // The note is looked up by object name and its text is compared word for word, so any change
    // to that wording needs this expectation changed too.
    auto* note = setup->view()->findChild<ui::WrappingLabel*>(QStringLiteral("trayNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(),
              QStringLiteral("Quendral's menu has its own window: open Quendral again to show it."));
}

TEST_F(ShellWindowsTest, TheContextMenuOpensTheMenuAndTheSettingsAndQuitsWithTheMarker) {
    TrayShell tray(*model, windows, bed.statusLog, TrayShell::Start::byUser);
    // The menu is hidden first, so that only the "Open Quendral" action can make it visible again.
    windows.menu()->hide();
    QAction* open = action(tray.contextMenu(), "Open Quendral");
    QAction* settings = action(tray.contextMenu(), "Settings…");
    QAction* quit = action(tray.contextMenu(), "Quit Quendral");
    ASSERT_TRUE(open && settings && quit);

    open->trigger();
    EXPECT_TRUE(windows.menu()->isVisible());
    settings->trigger();
    ASSERT_NE(windows.settings(), nullptr);
    EXPECT_TRUE(windows.settings()->isVisible());
    // The tray action counts as one settings opening, the same as the menu window's button.
    EXPECT_EQ(model->settingsOpenings(), 1) << "an opening, as from the menu window";
    // Quitting must terminate exactly once and leave the quit marker file at the path that
    // Bridge::quitMarkerURL derives from the test paths.
    quit->trigger();
    EXPECT_EQ(bed.terminations, 1);
    EXPECT_TRUE(fs::exists(Bridge::quitMarkerURL(bed.bed.paths)));
}

TEST_F(ShellWindowsTest, TheMenuShowsTheModelAndItsControlsReachIt) {
    // With no tray to click, the test calls toggleMenuBeside directly with an icon rectangle,
    // which opens the menu as a panel.
    windows.toggleMenuBeside(QRect(100, 0, 24, 24));
    MenuPanel* menu = windows.menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    auto* tree = menu->findChild<SyncTreeView*>(QStringLiteral("syncTree"));
    ASSERT_NE(tree, nullptr);
    // The stored key "safari" is shown on the reference card under the title "Safari", and the one
    // target's row is named "row:" followed by the target, here "row:tgt".
    EXPECT_EQ(tree->referenceCard().content().title, QStringLiteral("Safari"));
    ASSERT_EQ(tree->rowWidgets().size(), 1u);
    EXPECT_EQ(tree->rowWidgets()[0]->objectName(), QStringLiteral("row:tgt"));

    auto* check = menu->findChild<QPushButton*>(QStringLiteral("checkButton"));
    ASSERT_NE(check, nullptr);
    ASSERT_TRUE(check->isEnabled());
    // After the click, settle lets the request go through, and the last request recorded must be
    // "manual".
    QTest::mouseClick(check, Qt::LeftButton);
    bed.settle();
    EXPECT_EQ(bed.requests().back(), "manual");

    auto* settings = menu->findChild<QPushButton*>(QStringLiteral("settingsButton"));
    ASSERT_NE(settings, nullptr);
    QTest::mouseClick(settings, Qt::LeftButton);
    EXPECT_EQ(model->settingsOpenings(), 1);
    ASSERT_NE(windows.settings(), nullptr);
    EXPECT_TRUE(windows.settings()->isVisible());
    // Unlike the trayless menu window, the panel hides itself when the settings open.
    EXPECT_FALSE(menu->isVisible()) << "the panel steps aside";

    // A second toggle while it shows hides it.
    windows.toggleMenuBeside(QRect(100, 0, 24, 24));
    windows.toggleMenuBeside(QRect(100, 0, 24, 24));
    EXPECT_FALSE(menu->isVisible());
}

TEST_F(ShellWindowsTest, ChooseBrowsersOpensTheSettingsOnTheBrowsersTabBuiltAfresh) {
    windows.showMenuWindow();
    // Each click reopens the menu window first. Afterwards, posted events and DeferredDelete
    // events are flushed, so a page released with deleteLater is destroyed before the checks that
    // follow.
    auto clickChooseBrowsers = [this] {
        windows.showMenuWindow();
        auto* choose = windows.menu()->findChild<QPushButton*>(QStringLiteral("chooseBrowsersButton"));
        ASSERT_NE(choose, nullptr);
        QTest::mouseClick(choose, Qt::LeftButton);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    clickChooseBrowsers();
    SettingsView* settings = windows.settings();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->currentTab(), SettingsTab::browsers);
    EXPECT_EQ(model->settingsTab(), SettingsTab::browsers);
    EXPECT_TRUE(windows.menu()->isVisible()) << "a menu window stays";
    // A QPointer becomes null once its page is destroyed, which is how the test detects that the
    // Browsers tab was rebuilt.
    QPointer<QWidget> browsers = settings->page(SettingsTab::browsers);

    // Again while the window is open: the same window, a new Browsers tab.
    settings->select(SettingsTab::sync);
    clickChooseBrowsers();
    EXPECT_EQ(windows.settings(), settings);
    EXPECT_EQ(settings->currentTab(), SettingsTab::browsers);
    EXPECT_TRUE(browsers.isNull());

    // The Sync tab's "Sync Log…" brings up the one sync log, twice.
    settings->select(SettingsTab::sync);
    auto* log = settings->findChild<QPushButton*>(QStringLiteral("syncLogButton"));
    ASSERT_NE(log, nullptr);
    QTest::mouseClick(log, Qt::LeftButton);
    QWidget* history = windows.history();
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->isVisible());
    // A second click on Sync Log must raise the existing history window rather than make a new
    // one.
    QTest::mouseClick(log, Qt::LeftButton);
    EXPECT_EQ(windows.history(), history);
}

TEST_F(ShellWindowsTest, EachWindowIsMadeOnceAndReused) {
    windows.showHistory(model->sync());
    QWidget* history = windows.history();
    windows.showHistory(model->sync());
    EXPECT_EQ(windows.history(), history);
    windows.showSetup(*model);
    QWidget* setup = windows.setup();
    windows.showSetup(*model);
    EXPECT_EQ(windows.setup(), setup);
    // A notification click must also reach the one history window that showHistory made.
    bed.notifier->click();
    EXPECT_EQ(windows.history(), history) << "a notification opens the same sync log";

    // closeAll releases the history window, so the accessor returns null, and it clears
    // model->openSettingsWindow.
    windows.closeAll();
    EXPECT_EQ(windows.history(), nullptr);
    EXPECT_FALSE(model->openSettingsWindow);
}

TEST_F(ShellWindowsTest, TheSetupWindowRunsTheFlowOverTheModelAndDoneClosesIt) {
    windows.showSetup(*model);
    auto* setup = qobject_cast<SetupWindow*>(windows.setup());
    ASSERT_NE(setup, nullptr);
    EXPECT_TRUE(setup->isVisible());
    ASSERT_NE(setup->view(), nullptr);
    // A reference is stored: the flow opens on the reference step, with it chosen.
    EXPECT_EQ(setup->view()->state().step, SetupState::Step::reference);
    EXPECT_EQ(setup->view()->state().reference, BrowserApp::safari());

    // The done flag is cleared first, so that finish() setting it back to true can be observed.
    bed.defaults().setBoolean(AppModel::setupDoneKey, false);
    setup->view()->finish();
    EXPECT_EQ(bed.defaults().boolean(AppModel::setupDoneKey), true);
    EXPECT_FALSE(setup->isVisible());
}

TEST_F(ShellWindowsTest, ChooseBrowsersOpensTheSettingsOnAFreshFlowInTheBrowsersTab) {
    windows.showMenuWindow();
    auto* choose = windows.menu()->findChild<QPushButton*>(QStringLiteral("chooseBrowsersButton"));
    ASSERT_NE(choose, nullptr);
    QTest::mouseClick(choose, Qt::LeftButton);
    ASSERT_NE(windows.settings(), nullptr);
    EXPECT_EQ(windows.settings()->currentTab(), SettingsTab::browsers);
    // The Browsers page is a SetupView running in settings mode, and it starts on the reference
    // step.
    auto* first = qobject_cast<SetupView*>(windows.settings()->page(SettingsTab::browsers));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->state().inSettings);
    EXPECT_EQ(first->state().step, SetupState::Step::reference);

    windows.showMenuWindow();
    QTest::mouseClick(choose, Qt::LeftButton);
    auto* second = qobject_cast<SetupView*>(windows.settings()->page(SettingsTab::browsers));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);

    // The window follows the height of the step on screen.
    QApplication::processEvents();
    const int referenceHeight = windows.settings()->height();
    // Two advances move the flow from the reference step to the connect step. Three event passes
    // then let the window apply the new size, and the connect step must be taller.
    second->advance();
    second->advance();
    for (int turn = 0; turn < 3; ++turn) QApplication::processEvents();
    ASSERT_EQ(second->state().step, SetupState::Step::connect);
    EXPECT_GT(windows.settings()->height(), referenceHeight);

    // "Done" there closes the settings and an open setup window.
    windows.showSetup(*model);
    ASSERT_TRUE(windows.settings()->isVisible());
    second->finish();
    EXPECT_FALSE(windows.settings()->isVisible());
    EXPECT_FALSE(windows.setup()->isVisible());
}

}  // namespace
}  // namespace quendral
