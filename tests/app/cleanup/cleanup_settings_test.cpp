// The Cleanup tab, clicked through offscreen, on the real model over a fake
// coordinator and scripted link checks.

#include "app/cleanup/cleanup_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/ui/elided_label.h"
#include "app/ui/plain_text.h"
#include "app/ui/symbol_label.h"
#include "app/ui/wrapping_label.h"
#include "platform/main_thread_executor.h"
#include "tests/support/cleanup/fake_cleanup_coordinator.h"
#include "tests/support/cleanup/sample_references.h"
#include "tests/support/link_check/scripted_fetch.h"
#include "tests/support/platform/qt_application.h"
#include "tests/support/ui/fake_view_environment.h"
#include "tests/support/ui/widget_application.h"

namespace quendral {
namespace {

using Kind = FetchError::Kind;
using Place = CleanupItem::Place;

// Builds the Cleanup tab on a real CleanupModel. Its thread posts go through MainThreadExecutor,
// so they arrive only while Qt events are processed; hence settle and settleUntil. Widgets are
// found by object name: rows as "row:<id>" and boxes as "check:<id>".
class CleanupSettingsTest : public ::testing::Test {
protected:
    // Uses the same setup as the model tests: the Default profile, its sample tree with a mobile
    // folder, and scripted answers for the sample's addresses.
    CleanupSettingsTest() {
        sync.setReference(SyncReference::profile("Default"));
        sync.bookmarks = testing::profileSample();
        sync.mobileFolderID = testing::sampleMobileFolderID;
        testing::scriptSampleChecks(fetch);
    }

    // Runs two checks at a time, with a wait that returns at once.
    LinkChecker checker() {
        LinkChecker checker(2, fetch.function());
        checker.wait = [](std::chrono::milliseconds, std::stop_token) {};
        return checker;
    }

    // Shows the tab, which searches.
    void open() {
        // A new view replaces any earlier one; it takes the model and the alert presenter.
        view = std::make_unique<CleanupSettings>(model, alerts);
        view->resize(settingsTabWidth, 640);
        view->show();
        settle();
    }
    void settle() {
        // Processes events a fixed three rounds; anything that waits on a check thread goes
        // through settleUntil instead.
        for (int turn = 0; turn < 3; ++turn) QApplication::processEvents();
    }
    bool settleUntil(const std::function<bool()>& done) {
        // Events are processed inside each poll, so posts from check threads are delivered while
        // waiting. The result says whether done became true.
        return testing::processEventsUntil([&] {
            QApplication::processEvents();
            return done();
        });
    }

    template <typename Widget>
    Widget& find(const QString& name) {
        auto* widget = view->findChild<Widget*>(name);
        // A missing widget throws with its name rather than returning null.
        if (widget == nullptr) throw std::out_of_range(name.toStdString());
        return *widget;
    }
    // isVisibleTo judges visibility relative to the tab, so a widget hidden in its own right reads
    // false while the tab is shown.
    bool shown(const QString& name) { return find<QWidget>(name).isVisibleTo(view.get()); }
    QCheckBox& box(const char* id) { return find<QCheckBox>(QStringLiteral("check:") + QString::fromLatin1(id)); }
    QWidget& row(const char* id) { return find<QWidget>(QStringLiteral("row:") + QString::fromLatin1(id)); }
    // part names an ElidedLabel inside the row, such as title or location.
    QString rowText(const char* id, const char* part) {
        return row(id).findChild<ui::ElidedLabel*>(QString::fromLatin1(part))->text();
    }
    std::optional<QString> rowNote(const char* id) {
        auto* note = row(id).findChild<ui::WrappingLabel*>(QStringLiteral("note"));
        // A row without a note gives nullopt, which is distinct from a note with empty text.
        if (note == nullptr) return std::nullopt;
        return note->text();
    }
    QString text(const char* name) { return find<ui::ElidedLabel>(QString::fromLatin1(name)).text(); }
    void click(const char* name) { QTest::mouseClick(&find<QPushButton>(QString::fromLatin1(name)), Qt::LeftButton); }
    // Clicks the button and waits until the check has ended and its thread is joined, then settles
    // once more for the view's last updates.
    void checkAll() {
        click("checkLinksButton");
        ASSERT_TRUE(settleUntil([this] { return !model.checking() && model.checkThreads() == 0; }));
        settle();
    }

    testing::WidgetApplicationReady app;
    // Unlike the model tests' fake, this real executor delivers posts through Qt's event loop.
    MainThreadExecutor main;
    testing::FakeCleanupCoordinator sync;
    testing::ScriptedFetch fetch;
    testing::FakeAlerts alerts;
    // Declared before view, so the view is destroyed first, since members go in reverse order.
    CleanupModel model{sync, checker(), main};
    std::unique_ptr<CleanupSettings> view;
};

// Before any check there is no broken section. The first copy is noted as kept, and the phone copy
// warns. Only later copies off the phone are ticked.
TEST_F(CleanupSettingsTest, ShowingTheTabFindsTheCopiesWithTheirNotesAndTicks) {
    open();
    EXPECT_EQ(sync.loads, 1);
    EXPECT_EQ(text("duplicatesHeader"), QStringLiteral("Saved more than once (3 copies)"));
    // findChild returns null while no broken header exists.
    EXPECT_FALSE(view->findChild<QWidget*>(QStringLiteral("brokenHeader")));
    EXPECT_EQ(rowNote("news-bar"), QStringLiteral("First saved: kept"));
    EXPECT_EQ(rowNote("news-reading"), std::nullopt);
    EXPECT_EQ(rowNote("news-phone"), QStringLiteral("On the phone too: removing it removes it there"));
    EXPECT_EQ(rowText("weather-bar", "location"), QStringLiteral("Bookmarks bar \u203A Daily \u203A Weather"));
    EXPECT_EQ(rowText("news-reading", "location"), QStringLiteral("Other bookmarks \u203A Reading"));
    EXPECT_EQ(rowText("news-phone", "location"), QStringLiteral("Mobile bookmarks"));
    EXPECT_EQ(rowText("news-bar", "title"), QStringLiteral("Morning news"));
    EXPECT_EQ(row("news-bar").toolTip(), ui::plainToolTip(QString::fromLatin1(testing::newsURL)));
    EXPECT_FALSE(box("news-bar").isChecked());
    EXPECT_TRUE(box("news-reading").isChecked());
    EXPECT_FALSE(box("news-phone").isChecked());
    EXPECT_TRUE(box("weather-reading").isChecked());
    EXPECT_EQ(text("selectedCount"), QStringLiteral("2 selected"));
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("removeButton")).isEnabled());
    EXPECT_FALSE(shown(QStringLiteral("emptyText")));
    EXPECT_FALSE(shown(QStringLiteral("safariNote")));
    EXPECT_FALSE(shown(QStringLiteral("networkNote")));
    EXPECT_FALSE(shown(QStringLiteral("message")));
}

TEST_F(CleanupSettingsTest, UntickingAndTickingGoThroughTheModel) {
    open();
    // A click on a box goes through the model, and both the selection and the count follow it.
    QTest::mouseClick(&box("news-reading"), Qt::LeftButton);
    settle();
    EXPECT_EQ(model.selection(), CleanupModel::IDSet{"weather-reading"});
    EXPECT_FALSE(box("news-reading").isChecked());
    EXPECT_EQ(text("selectedCount"), QStringLiteral("1 selected"));

    // A click on the row's words flips its box too.
    QWidget& title = *row("news-bar").findChild<QWidget*>(QStringLiteral("title"));
    QTest::mouseClick(&title, Qt::LeftButton);
    settle();
    EXPECT_EQ(model.selection(), (CleanupModel::IDSet{"news-bar", "weather-reading"}));
    EXPECT_TRUE(box("news-bar").isChecked());

    QTest::mouseClick(&box("news-reading"), Qt::LeftButton);
    settle();
    EXPECT_EQ(model.selection(), (CleanupModel::IDSet{"news-bar", "news-reading", "weather-reading"}));
    EXPECT_EQ(text("selectedCount"), QStringLiteral("3 selected"));

    // The untick of the earlier click was forgotten by the tick: a new search keeps both.
    click("findButton");
    settle();
    EXPECT_EQ(sync.loads, 2);
    EXPECT_TRUE(box("news-reading").isChecked());
    EXPECT_TRUE(box("news-bar").isChecked());
}

// The alert's first button removes and the second cancels. alerts.answer picks a button by index,
// and confirmsRemoval is true while the alert is open.
TEST_F(CleanupSettingsTest, RemovingAsksFirstThenHandsTheTickedAddressesToTheCoordinator) {
    open();
    sync.removalAnswer = 2;
    click("removeButton");
    ASSERT_EQ(alerts.shown.size(), 1u);
    const ui::Alert& alert = alerts.shown[0];
    EXPECT_EQ(alert.title, QStringLiteral("Remove 2 bookmarks from the reference?"));
    EXPECT_EQ(alert.message,
              QStringLiteral("Quendral saves a backup of the reference first. The other browsers follow at the next sync."));
    EXPECT_EQ(alert.buttons, (std::vector<ui::AlertButton>{{QStringLiteral("Remove"), ui::AlertButton::Role::destructive},
                                                         {QStringLiteral("Cancel"), ui::AlertButton::Role::cancel}}));
    EXPECT_TRUE(view->confirmsRemoval());

    // Cancel does nothing.
    alerts.answer({1, {}});
    EXPECT_FALSE(view->confirmsRemoval());
    EXPECT_TRUE(sync.removals.empty());

    click("removeButton");
    alerts.answer({0, {}});
    EXPECT_FALSE(view->confirmsRemoval());
    // Only the ticked copies are sent, keyed by id with their addresses.
    ASSERT_EQ(sync.removals.size(), 1u);
    EXPECT_EQ(sync.removals[0].chosen, (TextMap<std::string>{{"news-reading", testing::newsURL},
                                                             {"weather-reading", testing::weatherURL}}));
    EXPECT_EQ(sync.removals[0].reference, SyncReference::profile("Default"));
    // The outcome message appears once events are processed.
    settle();
    EXPECT_TRUE(shown(QStringLiteral("message")));
    EXPECT_EQ(find<ui::WrappingLabel>(QStringLiteral("message")).text(),
              QStringLiteral("Removed 2 bookmarks from the reference. The other browsers follow at the next sync."));
}

TEST_F(CleanupSettingsTest, CheckingShowsItsProgressAndStoppingKeepsTheEarlierResults) {
    open();
    checkAll();
    // The first check leaves three broken rows, and none of them is ticked.
    EXPECT_EQ(text("brokenHeader"), QStringLiteral("Links that don't work (3)"));
    EXPECT_EQ(rowNote("shop"), QStringLiteral("The site says the page isn't there"));
    EXPECT_EQ(rowNote("archive"), QStringLiteral("The site says the page was removed"));
    // The archive row's title label shows its address.
    EXPECT_EQ(rowText("archive", "title"), QString::fromLatin1(testing::archiveURL));
    EXPECT_EQ(rowNote("forum"), QStringLiteral("The site doesn't exist any more"));
    EXPECT_FALSE(box("shop").isChecked());

    // Sets up a second check that stops at three of five: the news address now answers 404, and
    // the archive and forum requests are held.
    fetch.set(testing::newsURL, {404});
    fetch.hold(testing::archiveURL);
    fetch.hold(testing::forumURL);
    click("checkLinksButton");
    ASSERT_TRUE(settleUntil([this] { return text("checkCount") == QStringLiteral("3 of 5"); }));
    EXPECT_TRUE(shown(QStringLiteral("checkProgress")));
    EXPECT_EQ(find<QProgressBar>(QStringLiteral("checkProgress")).value(), 3);
    EXPECT_EQ(find<QProgressBar>(QStringLiteral("checkProgress")).maximum(), 5);
    // While checking, the check button is hidden and the find button disabled.
    EXPECT_FALSE(shown(QStringLiteral("checkLinksButton")));
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("findButton")).isEnabled());
    // Showing the tab again searches nothing while the check runs.
    view->hide();
    view->show();
    settle();
    EXPECT_EQ(sync.loads, 1);

    // Both held requests must be in flight before stopping.
    ASSERT_TRUE(fetch.waitUntilHeld(2));
    // Stop hides the progress at once, before the check's thread has ended.
    click("stopButton");
    settle();
    EXPECT_FALSE(shown(QStringLiteral("checkProgress")));
    EXPECT_FALSE(shown(QStringLiteral("checkCount")));
    EXPECT_FALSE(shown(QStringLiteral("stopButton")));
    EXPECT_TRUE(shown(QStringLiteral("checkLinksButton")));
    // After the thread ends, the stopped check's answers leave the earlier list as it was.
    ASSERT_TRUE(settleUntil([this] { return model.checkThreads() == 0; }));
    settle();
    EXPECT_FALSE(shown(QStringLiteral("checkProgress")));
    EXPECT_EQ(text("brokenHeader"), QStringLiteral("Links that don't work (3)"));
    EXPECT_EQ(rowNote("shop"), QStringLiteral("The site says the page isn't there"));
}

// A Safari reference lists its copies without boxes or the removal row, and names its places
// Favorites, Bookmarks Menu and Bookmarks.
TEST_F(CleanupSettingsTest, ASafariReferenceIsListedWithoutBoxesAndWithItsOwnPlaces) {
    sync.setReference(SyncReference::safari());
    sync.bookmarks = testing::safariSample();
    open();
    EXPECT_TRUE(view->findChildren<QCheckBox*>().isEmpty());
    EXPECT_FALSE(shown(QStringLiteral("removalRow")));
    EXPECT_TRUE(shown(QStringLiteral("safariNote")));
    EXPECT_EQ(find<ui::WrappingLabel>(QStringLiteral("safariNote")).text(),
              QStringLiteral("Quendral can't write to Safari's bookmarks yet: remove them in Safari, where the list "
                             "says they are."));
    EXPECT_EQ(rowText("S-news-bar", "location"), QStringLiteral("Favorites"));
    EXPECT_EQ(rowText("S-news-menu", "location"), QStringLiteral("Bookmarks Menu"));
    EXPECT_EQ(rowText("S-news-loose", "location"), QStringLiteral("Bookmarks"));
    EXPECT_EQ(rowText("S-weather-bar", "location"), QStringLiteral("Favorites \u203A Daily"));
    // Searched and checked like any reference.
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("findButton")).isEnabled());
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("checkLinksButton")).isEnabled());
}

// With no reference, showing the tab reads nothing and both actions are disabled.
TEST_F(CleanupSettingsTest, WithoutAReferenceNothingCanStart) {
    sync.setReference(std::nullopt);
    open();
    EXPECT_EQ(sync.loads, 0);
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("findButton")).isEnabled());
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("checkLinksButton")).isEnabled());
    EXPECT_TRUE(shown(QStringLiteral("emptyText")));
    EXPECT_EQ(find<ui::WrappingLabel>(QStringLiteral("emptyText")).text(), QStringLiteral("Choose a reference first."));
    EXPECT_EQ(find<QPushButton>(QStringLiteral("checkLinksButton")).toolTip(),
              ui::plainToolTip(QStringLiteral("Asks each site whether the page is still there, as a browser would, "
                                              "without cookies")));
}

// Remove is enabled only while the coordinator is idle, the lists come from the current reference,
// and something is ticked.
TEST_F(CleanupSettingsTest, RemovingWaitsForTheListsOwnReferenceAndAnIdleCoordinator) {
    open();
    QPushButton& remove = find<QPushButton>(QStringLiteral("removeButton"));
    ASSERT_TRUE(remove.isEnabled());
    sync.setBusy(true);
    settle();
    EXPECT_FALSE(remove.isEnabled());
    sync.setBusy(false);
    // After the switch to Work, the lists still belong to Default until a new search.
    sync.setReference(SyncReference::profile("Work"));
    settle();
    EXPECT_FALSE(remove.isEnabled());
    click("findButton");
    settle();
    EXPECT_TRUE(remove.isEnabled());
    // Nothing ticked: nothing to remove.
    QTest::mouseClick(&box("news-reading"), Qt::LeftButton);
    QTest::mouseClick(&box("weather-reading"), Qt::LeftButton);
    settle();
    EXPECT_EQ(text("selectedCount"), QStringLiteral("0 selected"));
    EXPECT_FALSE(remove.isEnabled());
}

// A check started before the tab is shown is already reading, so showing the tab starts no second
// search.
TEST_F(CleanupSettingsTest, ACheckBeforeTheFirstSearchReadsFirstAndCountsZeroMeanwhile) {
    sync.holdLoads = true;
    model.checkLinks();
    // Shown while the check reads the reference: no second search.
    open();
    EXPECT_EQ(sync.loads, 1);
    EXPECT_TRUE(shown(QStringLiteral("readingIndicator")));
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("findButton")).isEnabled());
    // With no total yet, the count reads 0 of 0 and the bar's maximum is 1 rather than 0.
    EXPECT_EQ(text("checkCount"), QStringLiteral("0 of 0"));
    EXPECT_EQ(find<QProgressBar>(QStringLiteral("checkProgress")).maximum(), 1);

    // An empty tree answers the read, so the check ends with nothing to fetch and the tab shows
    // the combined empty text.
    sync.bookmarks = SafariBookmarks(BookmarkNode::folder("bar", "", {}));
    sync.answerLoads();
    ASSERT_TRUE(settleUntil([this] { return !model.checking() && model.checkThreads() == 0; }));
    settle();
    EXPECT_FALSE(shown(QStringLiteral("readingIndicator")));
    EXPECT_FALSE(shown(QStringLiteral("checkProgress")));
    EXPECT_EQ(find<ui::WrappingLabel>(QStringLiteral("emptyText")).text(),
              QStringLiteral("No duplicates, and every link works."));
}

// Ten addresses that refuse connections are enough to raise the network note.
TEST_F(CleanupSettingsTest, TheNetworkNoteAndTheEmptyListsWords) {
    std::vector<BookmarkNode> dead;
    for (int i = 0; i < 10; ++i) {
        std::string url = "https://dead" + std::to_string(i) + ".example/";
        fetch.set(url, {Kind::cannotConnectToHost});
        dead.push_back(BookmarkNode::bookmark("d" + std::to_string(i), "", url));
    }
    // Starts with an empty tree, so the no-duplicates text can be checked before any link check.
    sync.bookmarks = SafariBookmarks(BookmarkNode::folder("bar", "", {}));
    open();
    EXPECT_EQ(find<ui::WrappingLabel>(QStringLiteral("emptyText")).text(),
              QStringLiteral("No bookmarks saved more than once."));
    // The same ten dead links are now listed after a search and a check. Every one refuses, so the
    // note appears and each row says the site doesn't answer.
    sync.bookmarks = SafariBookmarks(BookmarkNode::folder("bar", "", dead));
    click("findButton");
    checkAll();
    EXPECT_TRUE(shown(QStringLiteral("networkNote")));
    EXPECT_EQ(find<ui::SymbolLabel>(QStringLiteral("networkNote")).text(),
              QStringLiteral("Most sites didn't answer: the network may be down. Nothing was selected; check again "
                             "later."));
    EXPECT_EQ(rowNote("d0"), QStringLiteral("The site doesn't answer"));
    // Broken rows exist, so the empty text is hidden even though there are no duplicates.
    EXPECT_FALSE(shown(QStringLiteral("emptyText")));
}

// Tests the static helpers on their own. Place names follow the reference, and with no reference
// the profile names are used.
TEST(CleanupSettingsRules, PlacesAndNotesInTheirWords) {
    CleanupItem item("n", "News", "https://n.example/", Place::bar, {"Daily", "News"});
    EXPECT_EQ(CleanupSettings::locationText(item, SyncReference::profile("P")),
              QStringLiteral("Bookmarks bar \u203A Daily \u203A News"));
    EXPECT_EQ(CleanupSettings::locationText(item, std::nullopt), QStringLiteral("Bookmarks bar \u203A Daily \u203A News"));
    EXPECT_EQ(CleanupSettings::locationText(item, SyncReference::safari()),
              QStringLiteral("Favorites \u203A Daily \u203A News"));
    // Folder names are shown as given, markup and ampersands included.
    item.folders = {"<b>x</b> & y"};
    item.place = Place::other;
    EXPECT_EQ(CleanupSettings::locationText(item, SyncReference::safari()),
              QStringLiteral("Bookmarks \u203A <b>x</b> & y"));

    EXPECT_EQ(CleanupSettings::statusText(LinkStatus::gone(404)), QStringLiteral("The site says the page isn't there"));
    EXPECT_EQ(CleanupSettings::statusText(LinkStatus::gone(410)), QStringLiteral("The site says the page was removed"));
    EXPECT_EQ(CleanupSettings::statusText(LinkStatus::siteNotFound()), QStringLiteral("The site doesn't exist any more"));
    EXPECT_EQ(CleanupSettings::statusText(LinkStatus::cannotConnect()), QStringLiteral("The site doesn't answer"));
    // Links that work, or whose state is uncertain, get no note.
    EXPECT_EQ(CleanupSettings::statusText(LinkStatus::works()), std::nullopt);
    EXPECT_EQ(CleanupSettings::statusText(LinkStatus::uncertain()), std::nullopt);

    // Removal is refused only for a Safari reference; with no reference at all it is still
    // allowed.
    EXPECT_TRUE(CleanupSettings::canRemove(std::nullopt));
    EXPECT_TRUE(CleanupSettings::canRemove(SyncReference::profile("P")));
    EXPECT_FALSE(CleanupSettings::canRemove(SyncReference::safari()));
}

}  // namespace
}  // namespace quendral
