// The settings window with its General and Sync tabs, clicked through
// offscreen over an application model on fakes.

#include "app/settings/settings_view.h"

#include <algorithm>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "app/cleanup/cleanup_model.h"
#include "app/cleanup/cleanup_settings.h"
#include "app/cleanup/coordinator_cleanup.h"
#include "app/settings/backup_settings.h"
#include "app/settings/general_settings.h"
#include "app/settings/sync_settings.h"
#include "app/ui/wrapping_label.h"
#include "core/model/backup_store.h"
#include "core/support/day_calendar.h"
#include "platform/main_thread_executor.h"
#include "tests/support/application/app_model_testbed.h"
#include "tests/support/link_check/scripted_fetch.h"
#include "tests/support/ui/fake_view_environment.h"
#include "tests/support/ui/widget_application.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using Status = LoginItem::Status;

// Setup is marked done in the defaults before any test starts the model, so every test begins from
// a configured application.
class SettingsViewTest : public ::testing::Test {
protected:
    SettingsViewTest() { bed_.defaults().setBoolean(AppModel::setupDoneKey, true); }

    // Releases the view first, then the cleanup model, then its source, so each object goes before
    // the object it was built over; the model itself belongs to the testbed.
    ~SettingsViewTest() override {
        view_.reset();
        cleanup_.reset();
        source_.reset();
    }

    // The model on the defaults as set, and the window over it, shown.
    void open() {
        // model_ points into the testbed, which owns it and outlives the view.
        model_ = &bed_.start();
        bed_.settle();
        source_ = std::make_unique<CoordinatorCleanup>(model_->sync());
        cleanup_ = std::make_unique<CleanupModel>(*source_, LinkChecker(1, fetch_.function()), main_);
        // The callback counts log openings; SyncLogOpensTheLog checks the count.
        view_ = std::make_unique<SettingsView>(*model_, *cleanup_, environment_.environment(), [this] { ++logOpenings_; });
        view_->show();
        settle();
    }

    void settle() {
        // Three turns let events that post further events run through. Without the explicit flush
        // of deferred deletes, QPointer checks on replaced Browsers tabs would still see the old
        // tabs alive.
        for (int turn = 0; turn < 3; ++turn) QApplication::processEvents();
        // Tabs replaced go at the next turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The testbed's own pending work settles last, after the widgets have reacted.
        bed_.settle();
    }

    template <typename Widget>
    Widget& find(const char* name) {
        // Looks a widget up by object name anywhere under the view and records a failure that
        // names the widget when it is missing.
        auto* widget = view_->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return *widget;
    }
    // Visibility relative to the view, so the answer reflects the window's own layout, not whether
    // the window is on screen.
    bool shown(const char* name) { return find<QWidget>(name).isVisibleTo(view_.get()); }
    QString text(const char* name) { return find<ui::WrappingLabel>(name).text(); }

    void click(QAbstractButton& button) {
        // Clicks near the left edge, halfway down, rather than at the centre, then settles so the
        // model's reaction shows before assertions.
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(8, button.height() / 2));
        settle();
    }
    void clickTab(SettingsTab tab) {
        QTabBar* bar = find<QTabWidget>("tabs").tabBar();
        // The tab rectangle is found by the enum's integer value, so this relies on SettingsTab
        // enumerators matching the order of the tabs.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(static_cast<int>(tab)).center());
        settle();
    }
    // Counts the sync requests recorded with exactly this reason; the record accumulates over the
    // whole test.
    long requestsFor(const std::string& reason) {
        std::vector<std::string> requests = bed_.requests();
        return std::count(requests.begin(), requests.end(), reason);
    }

    testing::WidgetApplicationReady application_;
    testing::AppModelTestbed bed_;
    testing::FakeViewEnvironment environment_;
    testing::ScriptedFetch fetch_;
    MainThreadExecutor main_;
    AppModel* model_ = nullptr;
    std::unique_ptr<CoordinatorCleanup> source_;
    std::unique_ptr<CleanupModel> cleanup_;
    std::unique_ptr<SettingsView> view_;
    int logOpenings_ = 0;
};

TEST_F(SettingsViewTest, FiveTabsInOrderFollowTheModelBothWays) {
    open();
    QTabWidget& tabs = find<QTabWidget>("tabs");
    ASSERT_EQ(tabs.count(), 5);
    std::vector<QString> labels;
    for (int index = 0; index < tabs.count(); ++index) labels.push_back(tabs.tabText(index));
    EXPECT_EQ(labels, (std::vector<QString>{"General", "Browsers", "Sync", "Backups", "Cleanup"}));
    // Every tab has an icon, and four of the pages are checked for type and for the shared
    // settingsTabWidth; the Browsers page is checked in the next tests.
    for (int index = 0; index < tabs.count(); ++index) EXPECT_FALSE(tabs.tabIcon(index).isNull()) << index;
    EXPECT_EQ(view_->currentTab(), SettingsTab::general);
    EXPECT_NE(dynamic_cast<GeneralSettings*>(view_->page(SettingsTab::general)), nullptr);
    EXPECT_NE(dynamic_cast<SyncSettings*>(view_->page(SettingsTab::sync)), nullptr);
    EXPECT_NE(dynamic_cast<BackupSettings*>(view_->page(SettingsTab::backups)), nullptr);
    EXPECT_NE(dynamic_cast<CleanupSettings*>(view_->page(SettingsTab::cleanup)), nullptr);
    for (SettingsTab tab : {SettingsTab::general, SettingsTab::sync, SettingsTab::backups, SettingsTab::cleanup}) {
        EXPECT_EQ(view_->page(tab)->width(), settingsTabWidth) << static_cast<int>(tab);
    }

    // A click on a label chooses the tab in the model.
    QSignalSpy openings(model_, &AppModel::settingsOpeningsChanged);
    clickTab(SettingsTab::sync);
    EXPECT_EQ(model_->settingsTab(), SettingsTab::sync);
    EXPECT_EQ(view_->currentTab(), SettingsTab::sync);
    // The model's choice shows, and showing it writes nothing back.
    QSignalSpy tabWrites(model_, &AppModel::settingsTabChanged);
    model_->setSettingsTab(SettingsTab::cleanup);
    settle();
    EXPECT_EQ(view_->currentTab(), SettingsTab::cleanup);
    // One emission, from setSettingsTab itself; the view following the model adds none.
    EXPECT_EQ(tabWrites.count(), 1);
    EXPECT_EQ(openings.count(), 0) << "choosing a tab is no opening";
}

TEST_F(SettingsViewTest, EachOpeningBuildsTheBrowsersTabAfreshOnTheChosenTab) {
    open();
    // Opening the settings with a named tab selects that tab.
    model_->prepareSettings(SettingsTab::browsers);
    settle();
    EXPECT_EQ(view_->currentTab(), SettingsTab::browsers);
    // A QPointer, so the test can see the first page being deleted when the tab is rebuilt.
    QPointer<QWidget> first = view_->page(SettingsTab::browsers);
    ASSERT_NE(first, nullptr);

    // Again while the window stays open: a new tab, the same choice.
    model_->prepareSettings(SettingsTab::browsers);
    settle();
    EXPECT_EQ(view_->currentTab(), SettingsTab::browsers);
    QWidget* second = view_->page(SettingsTab::browsers);
    EXPECT_NE(second, nullptr);
    // The old page reads as null only after settle has flushed deferred deletes.
    EXPECT_TRUE(first.isNull()) << "the old tab is gone";

    // "Settings…" keeps the tab chosen last and still rebuilds Browsers.
    clickTab(SettingsTab::sync);
    // Taken after switching to Sync, so the check below shows that prepareSettings with no tab
    // still replaces the Browsers page while keeping Sync chosen.
    QPointer<QWidget> third = view_->page(SettingsTab::browsers);
    model_->prepareSettings(std::nullopt);
    settle();
    EXPECT_EQ(view_->currentTab(), SettingsTab::sync);
    EXPECT_EQ(model_->settingsTab(), SettingsTab::sync);
    EXPECT_TRUE(third.isNull());
}

TEST_F(SettingsViewTest, ABrowsersTabTallerThanTheScreenScrollsInsideTheWindow) {
    open();
    // The factory ignores its callback and returns a page with a fixed 400 by 3000 spacer, taller
    // than any available screen.
    view_->setBrowsersTab([](std::function<void()>) {
        auto* flow = new QWidget;
        auto* column = new QVBoxLayout(flow);
        column->addSpacerItem(new QSpacerItem(400, 3000, QSizePolicy::Fixed, QSizePolicy::Fixed));
        return flow;
    });
    clickTab(SettingsTab::browsers);
    const int screen = view_->screen()->availableGeometry().height();
    // The window stays within the screen's available height but takes more than two thirds of it,
    // leaving the rest to the scroll area.
    EXPECT_LE(view_->height(), screen);
    EXPECT_GT(view_->height(), screen * 2 / 3) << "the window takes the room there is";
    auto& scroll = find<QScrollArea>("browsersScroll");
    EXPECT_TRUE(scroll.verticalScrollBar()->isVisible());
    // The viewport is at least as wide as the page wants, so the vertical scroll bar does not
    // squeeze the page.
    EXPECT_GE(scroll.viewport()->width(), view_->page(SettingsTab::browsers)->sizeHint().width())
        << "the scroll bar takes no room from the flow";

    // A short tab again: the window fits it.
    clickTab(SettingsTab::general);
    // Returning to General shrinks the window below half the screen height.
    EXPECT_LT(view_->height(), screen / 2);
}

TEST_F(SettingsViewTest, TheLoginItemShowsItsApprovalHintAndItsErrorInOrange) {
    struct Case {
        const char* name;
        Status status;
        bool toggled;
        bool hint;
    };
    // The toggle reads as on for enabled and for waiting for approval; only waiting for approval
    // shows the hint, and no case shows an error.
    const Case cases[] = {
        {"not registered", Status::notRegistered, false, false},
        {"enabled", Status::enabled, true, false},
        {"waiting for approval", Status::requiresApproval, true, true},
        {"not found", Status::notFound, false, false},
    };
    open();
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The status is read again each time the tab is shown.
        view_->hide();
        bed_.loginItem.setStatus(testCase.status);
        view_->show();
        settle();
        EXPECT_EQ(find<QCheckBox>("opensAtLoginToggle").isChecked(), testCase.toggled);
        EXPECT_EQ(shown("approvalHint"), testCase.hint);
        EXPECT_FALSE(shown("loginError"));
    }
    // The fake logs each register call; none here means that showing a status never tries to
    // change it.
    EXPECT_TRUE(bed_.loginItem.calls.empty()) << "showing the status changes nothing";

    // A programmatic click asks the workspace to show the autostart entry under the config folder.
    find<QPushButton>("openLoginItemsButton").click();
    ASSERT_EQ(environment_.workspace.shownFiles.size(), 1u);
    EXPECT_EQ(environment_.workspace.shownFiles[0], bed_.bed.paths.config / "autostart" / "app.quendral.mac.desktop");

    view_->hide();
    bed_.loginItem.setStatus(Status::notRegistered);
    view_->show();
    settle();
    // The next register attempt fails with EACCES on the autostart folder.
    bed_.loginItem.failure = LoginItemError(LoginItemError::Kind::registerFailed, bed_.bed.paths.config / "autostart", EACCES);
    click(find<QCheckBox>("opensAtLoginToggle"));
    // The click logs one attempt to turn the login item on.
    EXPECT_EQ(bed_.loginItem.calls, std::vector<bool>{true});
    EXPECT_TRUE(shown("loginError"));
    // The error line shows the model's error text, tinted orange.
    EXPECT_EQ(text("loginError").toStdString(), *model_->loginItemError());
    EXPECT_EQ(find<ui::WrappingLabel>("loginError").tint().role, ui::ColorRole::orange);
    // After the failure the status reads as not registered, so the toggle falls back to off.
    EXPECT_FALSE(find<QCheckBox>("opensAtLoginToggle").isChecked()) << "the status as read after the attempt";

    // With the failure cleared, a second click succeeds: two attempts are logged, the toggle reads
    // as on, and the error line hides.
    bed_.loginItem.failure.reset();
    click(find<QCheckBox>("opensAtLoginToggle"));
    EXPECT_EQ(bed_.loginItem.calls, (std::vector<bool>{true, true}));
    EXPECT_TRUE(find<QCheckBox>("opensAtLoginToggle").isChecked());
    EXPECT_FALSE(shown("loginError"));
}

TEST_F(SettingsViewTest, InstallingUpdatesWaitsForCheckingAndKeepsItsValue) {
    open();
    // Switches changed behind the tab show when it is shown again.
    bed_.updater->checks = false;
    bed_.updater->downloads = true;
    view_->hide();
    view_->show();
    settle();
    QCheckBox& checks = find<QCheckBox>("checksForUpdatesToggle");
    QCheckBox& downloads = find<QCheckBox>("downloadsUpdatesToggle");
    EXPECT_FALSE(checks.isChecked());
    EXPECT_FALSE(downloads.isEnabled());
    EXPECT_TRUE(downloads.isChecked());

    // Turning checking on writes through to the updater and enables the downloads toggle.
    click(checks);
    EXPECT_TRUE(bed_.updater->checks);
    EXPECT_TRUE(downloads.isEnabled());
    click(downloads);
    EXPECT_FALSE(bed_.updater->downloads);

    // One check is asked for, and the window is activated before it.
    click(find<QPushButton>("checkForUpdatesButton"));
    EXPECT_EQ(bed_.updater->checksAsked, 1);
    EXPECT_EQ(environment_.activation.activated, std::vector<QWidget*>{view_.get()}) << "brought forward first";
}

TEST_F(SettingsViewTest, TheIntervalPickerOffersFourChoicesAndWritesOnlyTheUsersChoice) {
    open();
    QComboBox& picker = find<QComboBox>("intervalPicker");
    std::vector<QString> choices;
    for (int index = 0; index < picker.count(); ++index) choices.push_back(picker.itemText(index));
    EXPECT_EQ(choices, (std::vector<QString>{"Every 5 minutes", "Every 15 minutes", "Every 30 minutes",
                                             "Every 60 minutes"}));
    // Fifteen minutes is the choice when nothing else is stored.
    EXPECT_EQ(picker.currentText(), QStringLiteral("Every 15 minutes"));
    EXPECT_EQ(text("intervalNote"),
              QStringLiteral("The reference's changes arrive right away. This check catches what was missed, for "
                             "example while a browser was closed."));

    QSignalSpy writes(model_, &AppModel::checkIntervalChanged);
    picker.setFocus();
    // The Down key moves the choice from 15 to 30 as a user choice: one signal, and 30 is written
    // to the defaults.
    QTest::keyClick(&picker, Qt::Key_Down);
    settle();
    EXPECT_EQ(model_->checkInterval(), 30);
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(bed_.defaults().integer(AppModel::checkIntervalKey), 30);

    // A change made elsewhere shows without being written again.
    model_->setCheckInterval(5);
    settle();
    EXPECT_EQ(picker.currentText(), QStringLiteral("Every 5 minutes"));
    EXPECT_EQ(writes.count(), 2);
}

TEST_F(SettingsViewTest, RelaxedIsWrittenOnceAndShowsItsSentence) {
    open();
    clickTab(SettingsTab::sync);
    // The Normal button stands for SafetyLevel::standard and starts checked, with its sentence
    // shown in the note.
    EXPECT_EQ(text("levelNote"), SyncSettings::levelText(SafetyLevel::standard));
    QAbstractButton& normal = find<QAbstractButton>("level:standard");
    QAbstractButton& relaxed = find<QAbstractButton>("level:relaxed");
    EXPECT_TRUE(normal.isChecked());
    EXPECT_EQ(normal.text(), QStringLiteral("Normal"));
    // Spies on the coordinator's signal, so every write from any source is counted.
    QSignalSpy writes(&model_->sync(), &SyncCoordinator::safetyLevelChanged);

    click(relaxed);
    EXPECT_EQ(model_->sync().safetyLevel(), SafetyLevel::relaxed);
    EXPECT_EQ(writes.count(), 1);
    // Switching levels asks for exactly one sync with this reason.
    EXPECT_EQ(requestsFor("safety level changed"), 1);
    EXPECT_EQ(text("levelNote"),
              QStringLiteral("Asks before removing more than 100 items or 3 in 10 of them, and before moving or "
                             "renaming more than 200 or half of them."));
    EXPECT_TRUE(relaxed.isChecked());
    EXPECT_FALSE(normal.isChecked());

    // The chosen segment again changes nothing.
    click(relaxed);
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(requestsFor("safety level changed"), 1);

    // A change elsewhere shows; the refresh writes nothing.
    model_->sync().setSafetyLevel(SafetyLevel::cautious);
    settle();
    EXPECT_TRUE(find<QAbstractButton>("level:cautious").isChecked());
    EXPECT_EQ(text("levelNote"), SyncSettings::levelText(SafetyLevel::cautious));
    EXPECT_EQ(requestsFor("safety level changed"), 2);
    EXPECT_EQ(writes.count(), 2);
}

TEST_F(SettingsViewTest, PerfectSyncSwitchesItsFootnoteAndAsksForOneSync) {
    open();
    clickTab(SettingsTab::sync);
    // Starts off, with a footnote saying that items added only in a profile stay where they are.
    QCheckBox& toggle = find<QCheckBox>("perfectSyncToggle");
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_EQ(text("perfectSyncNote"),
              QStringLiteral("What you add only in a profile stays where it is. Extra copies of the reference's "
                             "bookmarks can be removed from the menu."));
    QString levelNote = text("levelNote");
    // Turning it on asks for one sync and switches the footnote, while the safety-level note stays
    // the same and no safety-level sync is requested.
    click(toggle);
    EXPECT_TRUE(model_->sync().perfectSync());
    EXPECT_EQ(requestsFor("perfect sync changed"), 1);
    EXPECT_EQ(text("perfectSyncNote"),
              QStringLiteral("Each profile holds exactly the reference's bookmarks: what is added only there, on this "
                             "computer or another device, is removed at the next sync."));
    EXPECT_EQ(text("levelNote"), levelNote);
    EXPECT_EQ(requestsFor("safety level changed"), 0);
}

TEST_F(SettingsViewTest, AnUnknownStoredLevelShowsNormal) {
    // An unrecognised stored value "reckless" shows as Normal, with Normal's sentence.
    bed_.defaults().setString(SyncCoordinator::safetyLevelKey, "reckless");
    open();
    EXPECT_TRUE(find<QAbstractButton>("level:standard").isChecked());
    EXPECT_EQ(text("levelNote"), SyncSettings::levelText(SafetyLevel::standard));
}

TEST_F(SettingsViewTest, SyncLogOpensTheLog) {
    open();
    clickTab(SettingsTab::sync);
    // Each click opens the log once, so two clicks give a count of 2.
    click(find<QPushButton>("syncLogButton"));
    click(find<QPushButton>("syncLogButton"));
    EXPECT_EQ(logOpenings_, 2);
}

TEST_F(SettingsViewTest, TheBackupsErrorLineTakesRoomOfItsOwnBelowTheButtons) {
    const std::string target = "A1B2C3";
    // One target, a Safari reference and one backup of two empty folders with a fixed date, so the
    // Backups tab has an item to restore.
    bed_.defaults().setStringList(SyncCoordinator::targetsKey, {target});
    bed_.defaults().setString(SyncCoordinator::referenceKey, SyncReference::safari().rawValue());
    ChromeBookmarks tree{{{BookmarkNode::folder("1", "Bookmarks bar", {}), "bookmarks-bar", std::nullopt},
                          {BookmarkNode::folder("2", "Other bookmarks", {}), "other", std::nullopt}}};
    BackupStore(bed_.supportDirectory() / "backups")
        .save(tree, std::nullopt, target, *dates::parseISO8601("2025-03-14T09:15:02Z"), BackupRetention::standard(),
              DayCalendar("UTC"));
    open();
    clickTab(SettingsTab::backups);
    const int before = view_->height();
    QWidget& tab = *view_->page(SettingsTab::backups);
    // Helpers measure a part's top and bottom in the tab's own coordinates, so the parts can be
    // compared with one another.
    auto part = [&](const char* name) -> QWidget& { return *tab.findChild<QWidget*>(QString::fromLatin1(name)); };
    auto top = [&](const char* name) { return part(name).mapTo(&tab, QPoint(0, 0)).y(); };
    auto bottom = [&](const char* name) { return top(name) + part(name).height(); };

    // The profile's browser is closed: the restore's preview fails at once.
    click(find<QPushButton>("restoreButton"));
    auto& message = dynamic_cast<ui::WrappingLabel&>(part("message"));
    ASSERT_TRUE(message.isVisibleTo(&tab));
    // The parts stack downwards: list area, restore button, snapshot button, then retention above
    // the message.
    EXPECT_GE(top("restoreButton"), bottom("listArea"));
    EXPECT_GE(top("saveSnapshotButton"), bottom("restoreButton"));
    EXPECT_GE(top("message"), bottom("retention"));
    // The label is exactly as tall as its wrapped text needs at its width, so every line shows.
    EXPECT_EQ(message.height(), message.heightForWidth(message.width())) << "every line of it";
    EXPECT_LE(bottom("message"), tab.height());
    // The window grows by at least the message's height instead of squeezing the other parts.
    EXPECT_GE(view_->height(), before + message.height()) << "the window grew by the line";
}

}  // namespace
}  // namespace quendral
