// The Backups tab, clicked through offscreen, on a fake coordinator and a real
// backups folder in a temporary support folder.

#include "app/settings/backup_settings.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStringDecoder>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/ui/elided_label.h"
#include "app/ui/wrapping_label.h"
#include "core/support/atomic_file.h"
#include "core/support/day_calendar.h"
#include "core/support/json_writer.h"
#include "tests/support/bookmarks_html_import.h"
#include "tests/support/common/temporary_folder.h"
#include "tests/support/settings/fake_backups_coordinator.h"
#include "tests/support/ui/fake_view_environment.h"
#include "tests/support/ui/widget_application.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;
using Call = testing::FakeBackupsCoordinator::Call;
using BackupItem = BackupSettings::BackupItem;

// Dereferences the parsed optional without checking it, so every caller passes a well-formed ISO
// 8601 text; the fixture and tests build all their fixed dates through it.
Date at(const char* iso) {
    return *dates::parseISO8601(iso);
}

// Only the first bookmark's title changes ("Newest", "Middle", "Trip", "Bad", "Reference", "Now"),
// which tells the saved backups apart. The ampersands in the URL and folder name, the angle
// brackets and the curly quotes give the HTML export test characters that must come back unchanged
// from the exported file.
ChromeBookmarks profileTree(const std::string& first) {
    using Node = BookmarkNode;
    // The profile export test expects the first root to become a toolbar section named "Bookmarks
    // bar" and the second a plain section named "Other bookmarks", in this order.
    return {{
        {Node::folder("1", "Bookmarks bar",
                      {Node::bookmark("b1", first, "https://news.example/?a=1&b=2"),
                       Node::folder("f1", "Daily & <Weekly>",
                                    {Node::bookmark("b2", "Weather", "https://weather.example/")})}),
         "bookmarks-bar", std::nullopt},
        {Node::folder("2", "Other bookmarks",
                      {Node::bookmark("o1", "Reading \u201Clist\u201D", "https://reading.example/")}),
         "other", std::nullopt},
    }};
}

SafariBookmarks referenceTree() {
    using Node = BookmarkNode;
    // The reference export test expects the first folder as the "Favorites" toolbar section and
    // the second as "Bookmarks Menu", one bookmark each.
    return SafariBookmarks(
        Node::folder("bar", "BookmarksBar", {Node::bookmark("r1", "Reference news", "https://news.example/")}),
        Node::folder("menu", "BookmarksMenu", {Node::bookmark("r2", "Menu item", "https://menu.example/")}));
}

// The backups of the profile "A1B2C3" (a target) and of "R0R0" (the reference profile):
//   Mar 14 09:15:02.123  automatic, with the reference's copy
//   Mar 13 08:00         automatic, alone
//   Mar 10 12:00         snapshot "Before the trip", with the reference's copy
//   a file whose stamp names no real date, and one of the reference profile.
class BackupSettingsTest : public ::testing::Test {
protected:
    // target is the only profile the tab offers unless a test changes the coordinator's targets or
    // reference; referenceProfile has just one backup of its own.
    static constexpr const char* target = "A1B2C3";
    static constexpr const char* referenceProfile = "R0R0";

    BackupSettingsTest() {
        // The backups are written through the store itself, not in date order, so the list tests
        // show that the tab sorts them rather than reading them in the order they were saved.
        BackupStore store = sync.backupStore();
        // Passing referenceTree() stores a reference copy with this backup, so its row shows "with
        // the reference". The Middle backup passes nullopt and gets no copy.
        store.save(profileTree("Newest"), referenceTree(), target, newest, BackupRetention::standard(),
                   DayCalendar("UTC"));
        store.save(profileTree("Middle"), std::nullopt, target, at("2025-03-13T08:00:00Z"),
                   BackupRetention::standard(), DayCalendar("UTC"));
        store.saveSnapshot(profileTree("Trip"), referenceTree(), target, at("2025-03-10T12:00:00Z"),
                           "Before the trip");
        // Written straight to disk under a target file name the store didn't make; listBackups
        // expects only three items, so this file is left out of the list while still sitting in
        // the folder.
        files::writeAtomically(backups / "chrome-A1B2C3-20251399T999999.999.json",
                               json::write(profileTree("Bad").toJson()));
        store.save(profileTree("Reference"), std::nullopt, referenceProfile, at("2025-03-12T10:00:00Z"),
                   BackupRetention::standard(), DayCalendar("UTC"));
        // The coordinator's name and browser for the target make its label "Work · Google Chrome".
        // Both profiles count as connected, so restores and snapshots can go ahead unless a test
        // clears connected.
        sync.setTargets({target});
        sync.setReference(SyncReference::safari());
        sync.setName(target, "Work");
        sync.setBrowser(target, "Google Chrome");
        sync.connected = {target, referenceProfile};
        // The fixed now, 16:45 UTC on Mar 15, is why any backup saved during a test is expected at
        // the stamp 20250315T164500.000 and why blank snapshot names become "Mar 15, 2025, 4:45
        // PM".
        sync.nowValue = at("2025-03-15T16:45:00Z");
        sync.currentTree = profileTree("Now");
        sync.referenceTree = referenceTree();
    }

    // Builds the path from a profile id and a stamp, e.g. ("A1B2C3", "20250313T080000.000") gives
    // backups/chrome-A1B2C3-20250313T080000.000.json, the Middle backup.
    std::filesystem::path file(const char* profile, const char* stamp) const {
        return backups / (std::string("chrome-") + profile + "-" + stamp + ".json");
    }

    // The tab is built only when a test calls this, so each test can first change the coordinator,
    // the files on disk or the queued dialog answers, and the tab sees them as it loads.
    void open() {
        view = std::make_unique<BackupSettings>(sync, environment.environment(), style);
        // The height is fixed at 640 so that every row gets a visible rectangle for clickRow.
        view->resize(settingsTabWidth, 640);
        view->show();
        settle();
    }
    void settle() {
        // Three passes let events posted while other posted events are handled run too; every
        // helper that acts on the tab ends with this before a test checks the result.
        for (int turn = 0; turn < 3; ++turn) QApplication::processEvents();
    }

    template <typename Widget>
    Widget& find(const QString& name) {
        auto* widget = view->findChild<Widget*>(name);
        // Throwing with the object name makes a missing widget fail the test with that name
        // instead of dereferencing null.
        if (widget == nullptr) throw std::out_of_range(name.toStdString());
        return *widget;
    }
    // isVisibleTo asks whether the widget would show while the view is shown, so it does not
    // depend on the offscreen window's own state.
    bool shown(const char* name) { return find<QWidget>(QString::fromLatin1(name)).isVisibleTo(view.get()); }
    bool enabled(const char* name) { return find<QWidget>(QString::fromLatin1(name)).isEnabled(); }
    void click(const char* name) {
        // A real mouse click is used, not a call to click(), because a disabled button ignores it;
        // the tests that press a disabled Restore button rely on that.
        QTest::mouseClick(&find<QPushButton>(QString::fromLatin1(name)), Qt::LeftButton);
        settle();
    }
    QListWidget& list() { return find<QListWidget>(QStringLiteral("backupList")); }
    QWidget& row(const std::filesystem::path& backup) {
        // Each row widget's object name is "row:" plus the backup's file name, e.g.
        // "row:chrome-A1B2C3-20250310T120000.000.json" for the snapshot.
        return find<QWidget>(QStringLiteral("row:") + QString::fromStdString(backup.filename().string()));
    }
    // Returns nullopt when the row has no ElidedLabel of that name; tests use this to check that a
    // part such as "name" or "withReference" is absent, not just empty.
    std::optional<QString> rowText(const std::filesystem::path& backup, const char* part) {
        auto* label = row(backup).findChild<ui::ElidedLabel*>(QString::fromLatin1(part));
        if (label == nullptr) return std::nullopt;
        return label->text();
    }
    void clickRow(int index) {
        QListWidget& backupsList = list();
        // Clicks the middle of the item's rectangle in the viewport, so selection goes through the
        // list's own mouse handling just as a user's click would.
        QRect place = backupsList.visualItemRect(backupsList.item(index));
        QTest::mouseClick(backupsList.viewport(), Qt::LeftButton, {}, place.center());
        settle();
    }
    std::vector<std::filesystem::path> listed() {
        std::vector<std::filesystem::path> files;
        // Reads the tab's state, not the widget, and keeps only file names so the comparisons
        // don't depend on the temporary folder's path.
        for (const BackupItem& item : view->state().items) files.push_back(item.url.filename());
        return files;
    }
    std::optional<QString> message() {
        auto& line = find<ui::WrappingLabel>(QStringLiteral("message"));
        // A hidden message line counts as no message, so tests can tell "nothing said" apart from
        // a shown line.
        if (!line.isVisibleTo(view.get())) return std::nullopt;
        return line.text();
    }
    QAction& action(const char* name) { return find<QAction>(QString::fromLatin1(name)); }

    // Members are built in the order declared: the application before any widget, support before
    // backups, backups before sync, which is given that folder. view comes last, so it is
    // destroyed first, before the coordinator and environment it uses.
    testing::WidgetApplicationReady app;
    testing::TemporaryFolder support;
    std::filesystem::path backups = support / "backups";
    // Adding 123 ms gives the stamp "20250314T091502.123" of newestFile and a row date with
    // seconds.
    Date newest = at("2025-03-14T09:15:02Z") + 123ms;
    testing::FakeBackupsCoordinator sync{backups};
    testing::FakeViewEnvironment environment;
    // US English in UTC fixes the formats the tests compare, such as "Mar 14, 2025, 9:15:02 AM".
    DateStyle style{QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone("UTC")};
    std::unique_ptr<BackupSettings> view;

    // These paths are worked out from the stamps rather than read back from the store, so each
    // test also checks how the store names the files it writes.
    std::filesystem::path newestFile = file(target, "20250314T091502.123");
    std::filesystem::path middleFile = file(target, "20250313T080000.000");
    std::filesystem::path snapshotFile = file(target, "20250310T120000.000");
};

// ---- The list ------------------------------------------------------------------

TEST_F(BackupSettingsTest, ListsTheProfilesBackupsNewestFirstWithTheirNamesAndReferenceCopies) {
    // listBackups is static and reads the store directly without opening the tab. Each expected
    // item is the file, its date, whether it has a reference copy and its snapshot name. They run
    // newest first, and R0R0's backup is left out along with the file whose stamp is no real date.
    std::vector<BackupItem> items = BackupSettings::listBackups(sync.backupStore(), target);
    std::vector<BackupItem> expected{
        {newestFile, newest, true, std::nullopt},
        {middleFile, at("2025-03-13T08:00:00Z"), false, std::nullopt},
        {snapshotFile, at("2025-03-10T12:00:00Z"), true, "Before the trip"},
    };
    EXPECT_EQ(items, expected);
    // A store whose folder doesn't exist lists nothing rather than throwing.
    EXPECT_TRUE(BackupSettings::listBackups(BackupStore(support / "nowhere"), target).empty());
}

TEST_F(BackupSettingsTest, RowsShowSnapshotsPinnedToTheMinuteAndOtherBackupsToTheSecond) {
    open();
    ASSERT_EQ(list().count(), 3);
    // An automatic backup shows seconds ("9:15:02 AM"), while the snapshot below shows "12:00 PM"
    // without them and is the only row with a pin.
    EXPECT_EQ(rowText(newestFile, "date"), QStringLiteral("Mar 14, 2025, 9:15:02 AM"));
    EXPECT_EQ(rowText(newestFile, "withReference"), QStringLiteral("with the reference"));
    EXPECT_EQ(rowText(newestFile, "name"), std::nullopt);
    EXPECT_FALSE(row(newestFile).findChild<QWidget*>(QStringLiteral("pin")));
    EXPECT_EQ(rowText(middleFile, "withReference"), std::nullopt);
    EXPECT_EQ(rowText(snapshotFile, "name"), QStringLiteral("Before the trip"));
    EXPECT_EQ(rowText(snapshotFile, "date"), QStringLiteral("Mar 10, 2025, 12:00 PM"));
    EXPECT_EQ(rowText(snapshotFile, "withReference"), QStringLiteral("with the reference"));
    EXPECT_TRUE(row(snapshotFile).findChild<QWidget*>(QStringLiteral("pin")));
    EXPECT_FALSE(shown("emptyText"));
}

TEST_F(BackupSettingsTest, ProfilesAndTheirLabels) {
    struct Case {
        const char* name;
        std::vector<std::string> targets;
        std::optional<SyncReference> reference;
        std::vector<std::string> profiles;
        std::vector<QString> labels;
    };
    // An id the coordinator has no name for is shown as an ellipsis followed by the id. A
    // reference profile that is also a target appears once, in its place among the targets. A
    // Safari reference adds no profile.
    const std::vector<Case> cases{
        {"targets in order", {"A1B2C3", "ZZ99"}, SyncReference::safari(), {"A1B2C3", "ZZ99"},
         {QStringLiteral("Work \u00B7 Google Chrome"), QStringLiteral("\u2026ZZ99")}},
        {"a reference profile comes last", {"A1B2C3"}, SyncReference::profile("R0R0"), {"A1B2C3", "R0R0"},
         {QStringLiteral("Work \u00B7 Google Chrome"), QStringLiteral("Home & Play \u00B7 Brave \u00B7 Reference")}},
        {"a reference profile that is a target too", {"R0R0", "A1B2C3"}, SyncReference::profile("R0R0"),
         {"R0R0", "A1B2C3"},
         {QStringLiteral("Home & Play \u00B7 Brave \u00B7 Reference"), QStringLiteral("Work \u00B7 Google Chrome")}},
        {"Safari without targets", {}, SyncReference::safari(), {}, {}},
        {"nothing chosen", {}, std::nullopt, {}, {}},
        {"a short unknown id", {"X1"}, std::nullopt, {"X1"}, {QStringLiteral("\u2026X1")}},
    };
    // Set once, outside the loop, so every case that lists R0R0 labels it "Home & Play · Brave ·
    // Reference".
    sync.setName("R0R0", "Home & Play");
    sync.setBrowser("R0R0", "Brave");
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        sync.setTargets(test.targets);
        sync.setReference(test.reference);
        // Each case replaces both targets and reference, so no case depends on the one before it.
        EXPECT_EQ(BackupSettings::profiles(sync), test.profiles);
        std::vector<QString> labels;
        for (const std::string& id : test.profiles) labels.push_back(BackupSettings::profileLabel(sync, id));
        EXPECT_EQ(labels, test.labels);
    }
}

TEST_F(BackupSettingsTest, SuggestedNamesCarryTheBackupsDateInUTC) {
    struct Case {
        BackupSettings::Export kind;
        const char* date;
        QString name;
    };
    const std::vector<Case> cases{
        {BackupSettings::Export::profile, "2025-03-14T09:15:02Z", QStringLiteral("Profile bookmarks 2025-03-14.html")},
        {BackupSettings::Export::reference, "2025-03-14T09:15:02Z",
         QStringLiteral("Reference bookmarks 2025-03-14.html")},
        // Still the evening before in California.
        {BackupSettings::Export::profile, "2025-03-15T00:20:00Z", QStringLiteral("Profile bookmarks 2025-03-15.html")},
        {BackupSettings::Export::reference, "2024-12-31T23:59:59Z",
         QStringLiteral("Reference bookmarks 2024-12-31.html")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.date);
        // suggestedName always takes the day in UTC, whatever the DateStyle's zone; 00:20 UTC on
        // Mar 15 gives "2025-03-15".
        EXPECT_EQ(BackupSettings::suggestedName(test.kind, at(test.date)), test.name);
    }
    // rowDate uses the style's zone instead: Los Angeles is seven hours behind UTC on that date,
    // so 00:20 UTC on Mar 15 shows as 5:20:00 PM on Mar 14.
    DateStyle california{QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone("America/Los_Angeles")};
    EXPECT_EQ(BackupSettings::rowDate({newestFile, at("2025-03-15T00:20:00Z"), false, std::nullopt}, california),
              QStringLiteral("Mar 14, 2025, 5:20:00 PM"));
}

TEST_F(BackupSettingsTest, SnapshotNamesAreTrimmedAndFallBackToTheDateAndTime) {
    struct Case {
        QString typed;
        std::string name;
    };
    // Leading and trailing whitespace is trimmed, including newline, tab and no-break space, but
    // inner spaces stay. Empty or blank input falls back to now in the style without seconds:
    // 16:45 UTC gives "Mar 15, 2025, 4:45 PM".
    const std::vector<Case> cases{
        {QStringLiteral("  Trip  "), "Trip"},
        {QStringLiteral("\n\tBefore the move \u00A0"), "Before the move"},
        {QStringLiteral("Two  words"), "Two  words"},
        {QString(), "Mar 15, 2025, 4:45 PM"},
        {QStringLiteral("   "), "Mar 15, 2025, 4:45 PM"},
        {QStringLiteral("\n"), "Mar 15, 2025, 4:45 PM"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.typed.toStdString());
        EXPECT_EQ(BackupSettings::snapshotName(test.typed, sync.nowValue, style), test.name);
    }
}

// ---- Choosing the profile ------------------------------------------------------------------

TEST_F(BackupSettingsTest, OpeningWithOneProfileListsItWithoutAPickerAndSelectsTheNewest) {
    open();
    // With a single profile the picker row stays hidden, and the newest backup is both the state's
    // selection and the list's selected row.
    EXPECT_FALSE(shown("pickerRow"));
    EXPECT_EQ(view->state().profile, target);
    EXPECT_EQ(listed(), (std::vector<std::filesystem::path>{newestFile.filename(), middleFile.filename(),
                                                             snapshotFile.filename()}));
    EXPECT_EQ(view->state().selection, newestFile);
    EXPECT_EQ(list().currentRow(), 0);
    EXPECT_TRUE(list().item(0)->isSelected());
    EXPECT_TRUE(enabled("restoreButton"));
    EXPECT_TRUE(enabled("exportMenu"));
    EXPECT_TRUE(action("exportReference").isEnabled());
    // The newest backup isn't a snapshot, so the delete button is hidden; it appears only when a
    // snapshot is selected.
    EXPECT_FALSE(shown("deleteSnapshotButton"));
    EXPECT_EQ(message(), std::nullopt);
    EXPECT_EQ(find<ui::WrappingLabel>(QStringLiteral("retention")).text(),
              QStringLiteral("Quendral keeps the last 100 backups and the first of each day for 365 days. Snapshots "
                             "stay until you delete them. An exported file opens in any browser: File \u203A Import "
                             "Bookmarks."));
}

TEST_F(BackupSettingsTest, ASafariReferenceWithoutTargetsOffersNothing) {
    // A Safari reference with no targets leaves no profile, so the list is empty and Restore,
    // Export and Save Snapshot are all disabled.
    sync.setTargets({});
    open();
    EXPECT_FALSE(shown("pickerRow"));
    EXPECT_EQ(view->state().profile, std::nullopt);
    EXPECT_EQ(list().count(), 0);
    EXPECT_TRUE(shown("emptyText"));
    EXPECT_EQ(find<ui::WrappingLabel>(QStringLiteral("emptyText")).text(),
              QStringLiteral("No backups yet: the first comes with the first change."));
    EXPECT_FALSE(enabled("restoreButton"));
    EXPECT_FALSE(enabled("exportMenu"));
    EXPECT_FALSE(enabled("saveSnapshotButton"));
}

TEST_F(BackupSettingsTest, AnotherProfileFromThePickerListsItsOwnBackupsFromItsNewest) {
    // A profile reference adds R0R0 to the picker after the target, labelled with its name, no
    // browser and "Reference".
    sync.setReference(SyncReference::profile(referenceProfile));
    sync.setName(referenceProfile, "Home");
    open();
    ASSERT_TRUE(shown("pickerRow"));
    auto& picker = find<QComboBox>(QStringLiteral("profilePicker"));
    ASSERT_EQ(picker.count(), 2);
    EXPECT_EQ(picker.itemText(0), QStringLiteral("Work \u00B7 Google Chrome"));
    EXPECT_EQ(picker.itemText(1), QStringLiteral("Home \u00B7 Reference"));
    EXPECT_EQ(picker.currentIndex(), 0);
    clickRow(1);
    EXPECT_EQ(view->state().selection, middleFile);

    // A message stays through a change of profile.
    sync.connected.clear();
    // With no profile connected, Restore stops before any dialog and puts up a message; here it
    // only supplies a message to carry across the change of profile.
    click("restoreButton");
    ASSERT_TRUE(message().has_value());
    picker.setFocus();
    // Down on a focused combo box moves to the next item through Qt's own key handling, as a
    // user's choice would.
    QTest::keyClick(&picker, Qt::Key_Down);
    settle();
    EXPECT_EQ(view->state().profile, referenceProfile);
    EXPECT_EQ(listed(), std::vector<std::filesystem::path>{file(referenceProfile, "20250312T100000.000").filename()});
    EXPECT_EQ(view->state().selection, file(referenceProfile, "20250312T100000.000"));
    EXPECT_TRUE(message().has_value());
}

TEST_F(BackupSettingsTest, AReloadKeepsAListedSelectionAndOtherwiseTakesTheNewest) {
    open();
    clickRow(2);
    EXPECT_EQ(view->state().selection, snapshotFile);
    EXPECT_TRUE(shown("deleteSnapshotButton"));
    // Hiding and showing the tab reloads it; a selection that is still listed survives the reload.
    view->hide();
    view->show();
    settle();
    EXPECT_EQ(view->state().selection, snapshotFile);

    // A separate store deletes the snapshot behind the tab's back; at the next reload the
    // selection is no longer listed, so it falls back to the newest backup and two rows remain.
    BackupStore(backups).deleteSnapshot(snapshotFile);
    view->hide();
    view->show();
    settle();
    EXPECT_EQ(view->state().selection, newestFile);
    EXPECT_EQ(list().count(), 2);
}

TEST_F(BackupSettingsTest, AProfileThatLeavesTheTargetsGivesWayAtTheNextReload) {
    sync.setTargets({target, "ZZ99"});
    open();
    // Changing the targets alone does not make the tab reload.
    sync.setTargets({"ZZ99"});
    settle();
    // The list follows the folder only at a reload.
    EXPECT_EQ(list().count(), 3);
    // After the reload the first remaining profile, ZZ99, has no backups, so there is no selection
    // and the empty text shows.
    view->reload();
    EXPECT_EQ(view->state().profile, "ZZ99");
    EXPECT_EQ(view->state().selection, std::nullopt);
    EXPECT_TRUE(shown("emptyText"));
}

// ---- Restore ------------------------------------------------------------------------

TEST_F(BackupSettingsTest, RestoringAsksWithWhatWouldChangeThenReportsAndListsTheNewBackupOnTop) {
    // The four numbers show up in the alert in order as added, updated, moved and removed: 2, 1, 0
    // and 3.
    sync.previewAnswer = SyncSummary{2, 1, 0, 3};
    sync.restoreAnswer = SyncSummary{2, 1, 0, 3};
    open();
    clickRow(1);
    click("restoreButton");
    // The tab asks the coordinator for a preview first, then shows one confirmation whose title
    // gives the selected backup's date without seconds.
    ASSERT_EQ(environment.alerts.shown.size(), 1u);
    const ui::Alert& alert = environment.alerts.shown[0];
    EXPECT_EQ(alert.title, QStringLiteral("Restore the profile as it was on Mar 13, 2025, 8:00 AM?"));
    EXPECT_EQ(alert.message,
              QStringLiteral("2 added \u00B7 1 updated \u00B7 0 moved \u00B7 3 removed. Quendral first saves the "
                             "profile as it is now, so this can be undone, then pauses syncing: resume it from the "
                             "menu when you're done. With perfect sync on, the next sync removes again what isn't in "
                             "the reference."));
    ASSERT_EQ(alert.buttons.size(), 2u);
    EXPECT_EQ(alert.buttons[0], (ui::AlertButton{QStringLiteral("Restore"), ui::AlertButton::Role::accept}));
    EXPECT_EQ(alert.buttons[1], (ui::AlertButton{QStringLiteral("Cancel"), ui::AlertButton::Role::cancel}));
    // pending holds the backup the confirmation was opened for, so the answer acts on that item.
    ASSERT_TRUE(view->state().pending.has_value());
    EXPECT_EQ(view->state().pending->item.url, middleFile);

    // Answer index 0 is the first button, Restore.
    ASSERT_TRUE(environment.alerts.answer({0, {}}));
    settle();
    EXPECT_EQ(sync.calls.back(), (Call{Call::Kind::restore, target, middleFile, {}}));
    EXPECT_EQ(view->state().pending, std::nullopt);
    EXPECT_EQ(message(), QStringLiteral("Restored: 2 added \u00B7 1 updated \u00B7 0 moved \u00B7 3 removed. "
                                        "Syncing is paused until you resume it from the menu."));
    // The restore leaves a new backup stamped at the fixed now, listed on top as a fourth row,
    // while the selection stays on the backup that was restored.
    ASSERT_EQ(list().count(), 4);
    EXPECT_EQ(view->state().items.front().url, file(target, "20250315T164500.000"));
    // The restored backup stays selected.
    EXPECT_EQ(view->state().selection, middleFile);
}

TEST_F(BackupSettingsTest, ABackupEqualToTheProfileSaysNothingWouldChange) {
    open();
    // With the fake's default preview answer the alert starts with "nothing to change".
    click("restoreButton");
    ASSERT_EQ(environment.alerts.shown.size(), 1u);
    EXPECT_TRUE(environment.alerts.shown[0].message.startsWith(
        QStringLiteral("nothing to change. Quendral first saves the profile as it is now")));
    // Index 1 is Cancel: pending is cleared and only the preview call was made.
    ASSERT_TRUE(environment.alerts.answer({1, {}}));
    settle();
    EXPECT_EQ(view->state().pending, std::nullopt);
    EXPECT_EQ(sync.calls.size(), 1u);
}

TEST_F(BackupSettingsTest, AProfileThatIsNotConnectedIsToldOnTheMessageLineWithoutADialog) {
    // The not-connected check comes before the preview, so no alert opens, and the message is
    // tinted orange.
    sync.connected.clear();
    open();
    click("restoreButton");
    EXPECT_TRUE(environment.alerts.shown.empty());
    EXPECT_EQ(message(), QStringLiteral("The profile isn't connected: open its browser with that profile"));
    EXPECT_EQ(find<ui::WrappingLabel>(QStringLiteral("message")).tint().role, ui::ColorRole::orange);
    EXPECT_EQ(view->state().pending, std::nullopt);
}

TEST_F(BackupSettingsTest, WhileASyncRunsRestoreIsDisabledAndAConfirmationStillOpenCallsNothing) {
    open();
    // The button follows the coordinator's busy state while the tab stays open, with no reload.
    sync.setBusy(true);
    settle();
    EXPECT_FALSE(enabled("restoreButton"));
    sync.setBusy(false);
    settle();
    EXPECT_TRUE(enabled("restoreButton"));

    click("restoreButton");
    ASSERT_EQ(environment.alerts.open.size(), 1u);
    // A sync starts while the user reads the confirmation.
    sync.setBusy(true);
    settle();
    // Accepting after a sync has started calls no restore: the only call made is the preview, the
    // list keeps its three rows, and the message asks the user to try again.
    ASSERT_TRUE(environment.alerts.answer({0, {}}));
    settle();
    EXPECT_EQ(message(), QStringLiteral("A sync is under way: try again in a moment."));
    EXPECT_EQ(sync.calls, (std::vector<Call>{{Call::Kind::preview, target, newestFile, {}}}));
    EXPECT_EQ(list().count(), 3);
}

TEST_F(BackupSettingsTest, PressesWhileARestoreIsUnderWayAskNothingMore) {
    sync.previewAnswer = SyncSummary{1, 0, 0, 0};
    open();
    // Held operations don't finish until answerHeld, so the test can press Restore while the
    // preview runs and again while the restore runs; each press meets a disabled button and adds
    // no call.
    sync.holdOperations = true;
    click("restoreButton");
    ASSERT_EQ(sync.held(), 1u);
    EXPECT_TRUE(view->state().previewing);
    EXPECT_FALSE(enabled("restoreButton"));
    click("restoreButton");
    sync.answerHeld();
    settle();
    // Only one preview call and one alert so far, despite the second press.
    EXPECT_EQ(sync.calls, (std::vector<Call>{{Call::Kind::preview, target, newestFile, {}}}));
    EXPECT_EQ(environment.alerts.shown.size(), 1u);
    EXPECT_FALSE(view->state().previewing);

    // While the user reads the confirmation, and while the restore runs.
    EXPECT_FALSE(enabled("restoreButton"));
    // Still disabled while the confirmation is open, so this press opens no second alert.
    click("restoreButton");
    EXPECT_EQ(environment.alerts.shown.size(), 1u);
    ASSERT_TRUE(environment.alerts.answer({0, {}}));
    settle();
    ASSERT_EQ(sync.held(), 1u);
    EXPECT_TRUE(view->state().restoring);
    EXPECT_FALSE(enabled("restoreButton"));
    click("restoreButton");
    sync.answerHeld();
    settle();
    // Two calls in all, a preview and a restore, and the button is enabled again once the restore
    // has finished.
    EXPECT_EQ(sync.calls.size(), 2u);
    EXPECT_EQ(environment.alerts.shown.size(), 1u);
    EXPECT_FALSE(view->state().restoring);
    EXPECT_TRUE(enabled("restoreButton"));
}

TEST_F(BackupSettingsTest, ACancelledOrFailedPreviewFreesTheButton) {
    open();
    click("restoreButton");
    // Cancelling the confirmation enables the button again.
    ASSERT_TRUE(environment.alerts.answer({1, {}}));
    settle();
    EXPECT_TRUE(enabled("restoreButton"));
    // A preview refused because the profile isn't connected leaves previewing false and the button
    // enabled, with the reason on the message line.
    sync.connected.clear();
    click("restoreButton");
    EXPECT_TRUE(message().has_value());
    EXPECT_FALSE(view->state().previewing);
    EXPECT_TRUE(enabled("restoreButton"));
}

TEST_F(BackupSettingsTest, AFailedRestoreShowsItsErrorAndListsTheSafetyBackupAnyway) {
    open();
    click("restoreButton");
    // The failure is set after the confirmation opened, so it hits the restore and not the
    // preview.
    sync.failure = std::make_exception_ptr(std::runtime_error("The extension stopped answering"));
    sync.holdOperations = true;
    ASSERT_TRUE(environment.alerts.answer({0, {}}));
    settle();
    // While the held restore waits, the coordinator reports itself busy.
    EXPECT_TRUE(sync.isBusy());
    // The coordinator saved the profile before it failed.
    BackupStore(backups).save(sync.currentTree, std::nullopt, target, sync.nowValue, BackupRetention::standard(),
                              DayCalendar("UTC"));
    // Once released, the error's text is the message, and the reload after the failure still lists
    // the backup saved above, four rows in all.
    sync.answerHeld();
    settle();
    EXPECT_EQ(message(), QStringLiteral("The extension stopped answering"));
    EXPECT_EQ(list().count(), 4);
}

// ---- Snapshots --------------------------------------------------------------------------

TEST_F(BackupSettingsTest, AnUnfinishedRestoreSaysWhySyncingIsPausedUnlessTheTabHasSomethingToSay) {
    sync.setUnfinishedRestore(target);
    open();
    const QString paused = QStringLiteral("A restore of Work \u00B7 Google Chrome did not finish, so syncing is paused "
                                          "until you resume it from the menu.");
    // This message comes from the coordinator's unfinished restore and names the profile by its
    // label; the tab's own state keeps no message.
    EXPECT_EQ(message(), paused);
    EXPECT_EQ(view->state().message, std::nullopt) << "read from the coordinator, not kept";

    // The line clears as soon as the coordinator clears the mark, with no click.
    sync.setUnfinishedRestore(std::nullopt);
    settle();
    EXPECT_EQ(message(), std::nullopt);

    // With both present, the tab's own message wins over the paused notice.
    sync.setUnfinishedRestore(target);
    sync.connected.clear();
    click("restoreButton");
    EXPECT_EQ(message(), QStringLiteral("The profile isn't connected: open its browser with that profile"));
}

TEST_F(BackupSettingsTest, ASnapshotIsSavedUnderItsTrimmedNameAndSelectedOnTop) {
    // A message is put up first so the end of the test can show that a saved snapshot clears it.
    sync.connected.clear();
    open();
    click("restoreButton");
    ASSERT_TRUE(message().has_value());
    sync.connected = {target};
    sync.holdOperations = true;

    // The naming alert opens with an empty field and a "Name" placeholder; namingSnapshot stays
    // true while it waits for an answer.
    click("saveSnapshotButton");
    ASSERT_EQ(environment.alerts.shown.size(), 1u);
    const ui::Alert& naming = environment.alerts.shown[0];
    EXPECT_EQ(naming.title, QStringLiteral("Save a Snapshot"));
    EXPECT_EQ(naming.message, QStringLiteral("This profile's bookmarks as they are now, kept until you delete them. "
                                             "You can restore or export them like any backup."));
    EXPECT_EQ(naming.field, QString());
    EXPECT_EQ(naming.fieldPlaceholder, QStringLiteral("Name"));
    EXPECT_EQ(naming.buttons[0].text, QStringLiteral("Save"));
    EXPECT_EQ(naming.buttons[1].role, ui::AlertButton::Role::cancel);
    EXPECT_TRUE(view->state().namingSnapshot);

    // While the held snapshot runs, the button is disabled and the saving indicator shows.
    ASSERT_TRUE(environment.alerts.answer({0, QStringLiteral("  Trip  ")}));
    settle();
    EXPECT_FALSE(view->state().namingSnapshot);
    EXPECT_TRUE(view->state().savingSnapshot);
    EXPECT_FALSE(enabled("saveSnapshotButton"));
    EXPECT_TRUE(shown("savingIndicator"));
    sync.answerHeld();
    settle();

    // The coordinator gets the trimmed name with no backup file. The new file is stamped at the
    // fixed now, carries the name in the store, has a reference copy, and is selected on top with
    // its delete button showing.
    EXPECT_EQ(sync.calls.back(), (Call{Call::Kind::snapshot, target, {}, "Trip"}));
    std::filesystem::path saved = file(target, "20250315T164500.000");
    EXPECT_EQ(BackupStore(backups).snapshotName(saved), "Trip");
    EXPECT_EQ(view->state().items.front().url, saved);
    EXPECT_EQ(view->state().selection, saved);
    EXPECT_EQ(rowText(saved, "name"), QStringLiteral("Trip"));
    EXPECT_EQ(rowText(saved, "withReference"), QStringLiteral("with the reference"));
    EXPECT_TRUE(shown("deleteSnapshotButton"));
    EXPECT_EQ(message(), std::nullopt);
    EXPECT_FALSE(view->state().savingSnapshot);
    EXPECT_FALSE(shown("savingIndicator"));
    EXPECT_TRUE(enabled("saveSnapshotButton"));
}

TEST_F(BackupSettingsTest, ASnapshotOfTheReferenceProfileHasNoReferenceCopy) {
    sync.setTargets({});
    sync.setReference(SyncReference::profile(referenceProfile));
    // nextAnswer answers the naming alert as soon as it opens, so one click saves the snapshot.
    environment.alerts.nextAnswer = ui::AlertAnswer{0, QStringLiteral("Mine")};
    open();
    click("saveSnapshotButton");
    std::filesystem::path saved = file(referenceProfile, "20250315T164500.000");
    EXPECT_EQ(view->state().selection, saved);
    // The reference profile's snapshot has no reference copy, so its row has no "withReference"
    // label.
    EXPECT_EQ(rowText(saved, "withReference"), std::nullopt);
}

TEST_F(BackupSettingsTest, ASnapshotOfAClosedBrowserWritesNothingAndSaysWhy) {
    sync.connected.clear();
    environment.alerts.nextAnswer = ui::AlertAnswer{0, QStringLiteral("Trip")};
    open();
    click("saveSnapshotButton");
    EXPECT_EQ(message(), QStringLiteral("The profile isn't connected: open its browser with that profile"));
    EXPECT_EQ(list().count(), 3);
    // Four files remain for the target, the three listed and the one the list leaves out, so
    // nothing new was written.
    EXPECT_EQ(BackupStore(backups).backups(target).size(), 4u);
    EXPECT_FALSE(view->state().savingSnapshot);
    EXPECT_TRUE(enabled("saveSnapshotButton"));
}

TEST_F(BackupSettingsTest, CancellingTheNamingSavesNothing) {
    // Index 1 cancels: no coordinator call, and the typed name is kept in state.snapshotName.
    environment.alerts.nextAnswer = ui::AlertAnswer{1, QStringLiteral("Trip")};
    open();
    click("saveSnapshotButton");
    EXPECT_TRUE(sync.calls.empty());
    EXPECT_FALSE(view->state().namingSnapshot);
    EXPECT_EQ(view->state().snapshotName, QStringLiteral("Trip"));
}

TEST_F(BackupSettingsTest, DeletingASnapshotRemovesItWithItsReferenceCopyAndSelectsTheNewest) {
    open();
    clickRow(2);
    ASSERT_TRUE(shown("deleteSnapshotButton"));
    click("deleteSnapshotButton");
    ASSERT_EQ(environment.alerts.shown.size(), 1u);
    const ui::Alert& alert = environment.alerts.shown[0];
    // The title quotes the snapshot's name in curly quotes, and the first button is destructive.
    EXPECT_EQ(alert.title, QStringLiteral("Delete the snapshot \u201CBefore the trip\u201D?"));
    EXPECT_EQ(alert.message, QStringLiteral("Its copy of the bookmarks is deleted for good."));
    EXPECT_EQ(alert.buttons[0], (ui::AlertButton{QStringLiteral("Delete"), ui::AlertButton::Role::destructive}));
    ASSERT_TRUE(view->state().snapshotToDelete.has_value());
    // The dialog acts on the snapshot it was opened for.
    clickRow(0);
    // Although row 0 is now selected, the deletion still targets the snapshot kept in
    // snapshotToDelete.
    ASSERT_TRUE(environment.alerts.answer({0, {}}));
    settle();

    // The call carries only the snapshot file, with no profile. The reference copy under the
    // "safari-" name goes too, no snapshot names remain, and the selection falls back to the
    // newest backup.
    EXPECT_EQ(sync.calls.back(), (Call{Call::Kind::deleteSnapshot, {}, snapshotFile, {}}));
    EXPECT_FALSE(std::filesystem::exists(snapshotFile));
    EXPECT_FALSE(std::filesystem::exists(backups / "safari-A1B2C3-20250310T120000.000.json"));
    EXPECT_TRUE(BackupStore(backups).snapshotNames().empty());
    EXPECT_EQ(listed(), (std::vector<std::filesystem::path>{newestFile.filename(), middleFile.filename()}));
    EXPECT_EQ(view->state().selection, newestFile);
    EXPECT_EQ(view->state().snapshotToDelete, std::nullopt);
}

TEST_F(BackupSettingsTest, AFailedDeletionKeepsTheListAndSaysWhy) {
    open();
    clickRow(2);
    // A BackupError of kind writeFailed is shown as "backup not written: " followed by its detail.
    sync.failure = std::make_exception_ptr(BackupError(BackupError::Kind::writeFailed, "Read-only file system"));
    environment.alerts.nextAnswer = ui::AlertAnswer{0, {}};
    click("deleteSnapshotButton");
    EXPECT_EQ(message(), QStringLiteral("backup not written: Read-only file system"));
    // On failure the list keeps its three rows and the snapshot stays selected.
    EXPECT_EQ(list().count(), 3);
    EXPECT_EQ(view->state().selection, snapshotFile);
}

// ---- Export and the file manager ------------------------------------------------------------

TEST_F(BackupSettingsTest, TheProfileExportIsWrittenWhereTheUserSaysAndReadsBackAsTheBackup) {
    std::filesystem::path chosen = support / "chosen" / "Profile bookmarks 2025-03-14.html";
    // A file already at the chosen path is replaced: the test reads it back below and finds the
    // export, not this text.
    files::writeAtomically(chosen, "an older file");
    environment.saveDialog.nextAnswer = QString::fromStdString(chosen.string());
    open();
    ASSERT_TRUE(action("exportProfile").isEnabled());
    action("exportProfile").trigger();
    settle();

    ASSERT_EQ(environment.saveDialog.requests.size(), 1u);
    const ui::SaveRequest& request = environment.saveDialog.requests[0];
    // The suggested name uses the newest backup's UTC day, and the dialog is asked for an "html"
    // suffix.
    EXPECT_EQ(request.suggestedName, QStringLiteral("Profile bookmarks 2025-03-14.html"));
    EXPECT_EQ(request.defaultSuffix, QStringLiteral("html"));
    std::string written = files::readFile(chosen);
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoded text is unused; decoding is done only so hasError can show the file is valid
    // UTF-8, curly quotes included.
    [[maybe_unused]] QString decoded = utf8(QByteArray::fromStdString(written));
    EXPECT_FALSE(utf8.hasError());
    ChromeBookmarks tree = profileTree("Newest");
    std::vector<BookmarksHTML::Section> expected{
        {"Bookmarks bar", tree.roots[0].folder.children, true},
        {"Other bookmarks", tree.roots[1].folder.children, false},
    };
    // Reading the file back gives the same tree the backup holds, with the first root as toolbar
    // and the second as a plain section.
    EXPECT_EQ(testing::importBookmarksHTML(written), testing::expectedImport(expected));
    EXPECT_EQ(message(), std::nullopt);
}

TEST_F(BackupSettingsTest, TheReferenceExportHasFavoritesAsTheToolbarThenTheMenu) {
    std::filesystem::path chosen = support / "reference.html";
    environment.saveDialog.nextAnswer = QString::fromStdString(chosen.string());
    open();
    // Row 2 is the snapshot, which has a reference copy, so the suggested name takes its date,
    // 2025-03-10.
    clickRow(2);
    ASSERT_TRUE(action("exportReference").isEnabled());
    action("exportReference").trigger();
    settle();
    ASSERT_EQ(environment.saveDialog.requests.size(), 1u);
    EXPECT_EQ(environment.saveDialog.requests[0].suggestedName, QStringLiteral("Reference bookmarks 2025-03-10.html"));
    SafariBookmarks reference = referenceTree();
    std::vector<BookmarksHTML::Section> expected{
        {"Favorites", reference.favoritesBar.children, true},
        {"Bookmarks Menu", reference.bookmarksMenu->children, false},
    };
    EXPECT_EQ(testing::importBookmarksHTML(files::readFile(chosen)), testing::expectedImport(expected));
}

TEST_F(BackupSettingsTest, ABackupWithoutAReferenceCopyExportsOnlyTheProfile) {
    open();
    // Row 1 is the Middle backup, saved with no reference copy, so only the profile export is
    // enabled.
    clickRow(1);
    EXPECT_TRUE(enabled("exportMenu"));
    EXPECT_TRUE(action("exportProfile").isEnabled());
    EXPECT_FALSE(action("exportReference").isEnabled());
}

TEST_F(BackupSettingsTest, AnUnreadableBackupSaysSoAndOpensNoDialog) {
    // Overwriting the newest backup with text that isn't valid JSON shows the backup is read
    // before any save dialog opens.
    files::writeAtomically(newestFile, "{ not a backup");
    open();
    action("exportProfile").trigger();
    settle();
    EXPECT_TRUE(environment.saveDialog.requests.empty());
    ASSERT_TRUE(message().has_value());
    EXPECT_TRUE(message()->startsWith(QStringLiteral("This backup can't be read: "))) << message()->toStdString();
}

TEST_F(BackupSettingsTest, ACancelledOrFailedWriteLeavesNoFileAndAFailureIsShown) {
    open();
    // No answer is queued for the dialog: one request is made, nothing is written and no message
    // follows.
    action("exportProfile").trigger();
    settle();
    EXPECT_EQ(environment.saveDialog.requests.size(), 1u);
    EXPECT_EQ(message(), std::nullopt);

    // A folder that is a file cannot hold the export.
    files::writeAtomically(support / "blocked", "a file");
    // The path runs through a regular file, so the write fails with the system's "Not a directory"
    // text and the blocking file keeps its content.
    environment.saveDialog.nextAnswer = QString::fromStdString((support / "blocked" / "export.html").string());
    action("exportProfile").trigger();
    settle();
    ASSERT_TRUE(message().has_value());
    EXPECT_TRUE(message()->contains(QStringLiteral("Not a directory"))) << message()->toStdString();
    EXPECT_EQ(files::readFile(support / "blocked"), "a file");
}

TEST_F(BackupSettingsTest, ShowInFinderShowsTheSelectedBackupOrElseTheBackupsFolder) {
    open();
    // The button's text is "Show in Folder", even though its object name says Finder.
    EXPECT_EQ(find<QPushButton>(QStringLiteral("showInFinderButton")).text(), QStringLiteral("Show in Folder"));
    click("showInFinderButton");
    // With a backup selected, that file is revealed.
    EXPECT_EQ(environment.workspace.shownFiles, std::vector<std::filesystem::path>{newestFile});

    // ZZ99 has no backups, so after the reload nothing is selected and the button shows the
    // backups folder instead.
    sync.setTargets({"ZZ99"});
    view->reload();
    ASSERT_EQ(view->state().selection, std::nullopt);
    EXPECT_TRUE(enabled("showInFinderButton"));
    click("showInFinderButton");
    EXPECT_EQ(environment.workspace.shownFolders, std::vector<std::filesystem::path>{backups});

    // Before the first backup there is no folder to show.
    std::filesystem::remove_all(backups);
    // Once the folder is gone the click shows nothing, and the folder count stays at one.
    click("showInFinderButton");
    EXPECT_EQ(environment.workspace.shownFolders.size(), 1u);
}

TEST_F(BackupSettingsTest, ProfileNamesAndMessagesAreShownAsTheyAre) {
    sync.setTargets({target, "ZZ99"});
    // Tags, ampersands and percent signs in names, errors and snapshot titles must come out
    // unchanged in the picker, the message line and the delete title.
    sync.setName("ZZ99", "<b>Tom</b> & Work");
    sync.failure = std::make_exception_ptr(std::runtime_error("<i>odd</i> & failing"));
    open();
    auto& picker = find<QComboBox>(QStringLiteral("profilePicker"));
    // The combo box shows the name as plain text, with no "Brave"-style browser part since none is
    // set for ZZ99.
    EXPECT_EQ(picker.itemText(1), QStringLiteral("<b>Tom</b> & Work"));
    click("restoreButton");
    EXPECT_EQ(message(), QStringLiteral("<i>odd</i> & failing"));
    // A name that looks like a placeholder is only a name.
    EXPECT_EQ(BackupSettings::deleteTitle({snapshotFile, newest, false, "50% %@ off %1 %lld"}),
              QStringLiteral("Delete the snapshot \u201C50% %@ off %1 %lld\u201D?"));
}

}  // namespace
}  // namespace quendral
