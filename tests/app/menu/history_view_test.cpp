/*
 * Tests the sync log at three levels. HistoryRow turns one history entry into a symbol, colour,
 * title and subtitle; HistoryView renders rows newest first and exports plain text (header, empty
 * line, one line per entry, oldest first) that is compared with a fixture file; HistoryWindow
 * keeps a single view that survives closing. A history is seeded by writing it into the testbed's
 * support directory before the coordinator starts, so it is loaded as at start-up, and the save
 * dialog and alerts are fakes that record requests and answers.
 */
#include "app/menu/history_view.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QSysInfo>
#include <QTest>

#include <gtest/gtest.h>

#include "app/menu/history_row.h"
#include "app/ui/symbol_view.h"
#include "app/ui/wrapping_label.h"
#include "core/support/atomic_file.h"
#include "tests/support/common/temporary_folder.h"
#include "tests/support/coordination/coordinator_testbed.h"
#include "tests/support/coordination/history_file.h"
#include "tests/support/ui/fake_view_environment.h"
#include "tests/support/ui/widget_application.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using Kind = SyncHistoryEntry::Kind;
using testing::at;
using testing::historyEntry;

// Marks an entry as a collapsed run: how many times it happened and when last. With a count of 1
// the subtitle ignores the run.
SyncHistoryEntry repeated(SyncHistoryEntry first, std::int64_t repeats, const char* last) {
    first.repeats = repeats;
    first.lastDate = at(last);
    return first;
}

// US English dates in UTC, so every subtitle and date is the same on any machine.
const DateStyle utc{QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone("UTC")};

// The three entries of the golden export: a repeated check, an error whose
// text spans two lines, and a large removal waiting for the user.
std::vector<SyncHistoryEntry> threeEntries() {
    // Oldest first, the order the export writes; the window shows them reversed.
    return {
        repeated(historyEntry("2025-03-14T08:30:00Z", Kind::upToDate), 4, "2025-03-14T09:45:10Z"),
        historyEntry("2025-03-14T10:02:03Z", Kind::failed, std::nullopt, "The profile answered late:\ntry again later"),
        historyEntry("2025-03-14T10:05:00Z", Kind::needsConfirmation, SyncSummary{0, 0, 0, 120}, "largeRemoval"),
    };
}

// The expected export, read from the fixtures folder and compared byte for byte.
std::string golden() {
    return files::readFile(fs::path(QUENDRAL_FIXTURES) / "sync-log" / "three-entries.txt");
}

// Fixed version and system text, so the export's header matches the fixture on any machine.
const HistoryView::Wording goldenWording{QStringLiteral("1.4.0"),
                                         QStringLiteral("Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64"), utc};

TEST(HistoryRowTest, EveryKindAndDetailHasItsSymbolColourAndTitle) {
    struct Case {
        SyncHistoryEntry entry;
        ui::Symbol symbol;
        const char* title;
    };
    // Read as 3 added, 1 updated, 0 moved and 2 removed.
    const SyncSummary some{3, 1, 0, 2};
    const std::vector<Case> cases = {
        {historyEntry("2025-03-14T08:00:00Z", Kind::upToDate), ui::Symbol::checkmarkCircle, "Equal to the reference"},
        {historyEntry("2025-03-14T08:00:00Z", Kind::applied, some), ui::Symbol::checkmarkCircleFill,
         "Synced: 3 added · 1 updated · 0 moved · 2 removed"},
        {historyEntry("2025-03-14T08:00:00Z", Kind::applied),
         ui::Symbol::checkmarkCircleFill, "Synced: nothing to change"},
        {historyEntry("2025-03-14T08:00:00Z", Kind::applied, SyncSummary{}), ui::Symbol::checkmarkCircleFill,
         "Synced: nothing to change"},
        // A cleanup's removal reads like any other sync.
        {historyEntry("2025-03-14T08:00:00Z", Kind::applied, SyncSummary{0, 0, 0, 5}, "Cleanup"),
         ui::Symbol::checkmarkCircleFill, "Synced: 0 added · 0 updated · 0 moved · 5 removed"},
        {historyEntry("2025-03-14T08:00:00Z", Kind::applied, some, "towardReference"), ui::Symbol::arrowUpCircleFill,
         "Sent to the reference: 3 added · 1 updated · 0 moved · 2 removed"},
        // Only the exact name marks a push toward the reference.
        {historyEntry("2025-03-14T08:00:00Z", Kind::applied, some, "TowardReference"), ui::Symbol::checkmarkCircleFill,
         "Synced: 3 added · 1 updated · 0 moved · 2 removed"},
        {historyEntry("2025-03-14T08:00:00Z", Kind::needsConfirmation, SyncSummary{0, 0, 0, 120}, "largeRemoval"),
         ui::Symbol::questionmarkCircle,
         "Waiting for confirmation: many removals (0 added · 0 updated · 0 moved · 120 removed)"},
        {historyEntry("2025-03-14T08:00:00Z", Kind::needsConfirmation, some, "firstSync"),
         ui::Symbol::questionmarkCircle,
         "Waiting for confirmation: first sync (3 added · 1 updated · 0 moved · 2 removed)"},
        {historyEntry("2025-03-14T08:00:00Z", Kind::needsConfirmation, std::nullopt, "targetFoldersChanged"),
         ui::Symbol::questionmarkCircle,
         "Waiting for confirmation: the browser keeps the bookmarks in other folders (nothing to change)"},
        {historyEntry("2025-03-14T08:00:00Z", Kind::needsConfirmation, some, "chromeContentChanged"),
         ui::Symbol::questionmarkCircle,
         "Waiting for confirmation: most of Quendral's bookmarks are gone from the profile (3 added · 1 updated · 0 "
         "moved · 2 removed)"},
        {historyEntry("2025-03-14T08:00:00Z", Kind::needsConfirmation, some, "largeChange"),
         ui::Symbol::questionmarkCircle,
         "Waiting for confirmation: many moves or renames (3 added · 1 updated · 0 moved · 2 removed)"},
        {historyEntry("2025-03-14T08:00:00Z", Kind::needsConfirmation, some, "twoWayStart"),
         ui::Symbol::questionmarkCircle,
         "Waiting for confirmation: two-way sync turned on (3 added · 1 updated · 0 moved · 2 removed)"},
        // Unknown names and other cases stay as they are; none is "?".
        {historyEntry("2025-03-14T08:00:00Z", Kind::needsConfirmation, some, "LargeRemoval"),
         ui::Symbol::questionmarkCircle,
         "Waiting for confirmation: LargeRemoval (3 added · 1 updated · 0 moved · 2 removed)"},
        {historyEntry("2025-03-14T08:00:00Z", Kind::needsConfirmation, some), ui::Symbol::questionmarkCircle,
         "Waiting for confirmation: ? (3 added · 1 updated · 0 moved · 2 removed)"},
        {historyEntry("2025-03-14T08:00:00Z", Kind::standby, std::nullopt, "Office iMac"), ui::Symbol::laptopcomputer,
         "Another computer writes these bookmarks: Office iMac"},
        {historyEntry("2025-03-14T08:00:00Z", Kind::standby), ui::Symbol::laptopcomputer,
         "Another computer writes these bookmarks: ?"},
        {historyEntry("2025-03-14T08:00:00Z", Kind::failed, std::nullopt, "<b>Disk full</b> & more"),
         ui::Symbol::exclamationmarkTriangle, "Error: <b>Disk full</b> & more"},
        {historyEntry("2025-03-14T08:00:00Z", Kind::failed), ui::Symbol::exclamationmarkTriangle, "Error: ?"},
        {historyEntry("2025-03-14T08:00:00Z", Kind::paused), ui::Symbol::pauseCircle, "Paused until resumed"},
        {historyEntry("2025-03-14T08:00:00Z", Kind::paused, std::nullopt, "Mar 14, 2025, 10:15 AM"),
         ui::Symbol::pauseCircle,
         "Paused until Mar 14, 2025, 10:15 AM"},
        {historyEntry("2025-03-14T08:00:00Z", Kind::resumed), ui::Symbol::playCircle, "Resumed"},
        {historyEntry("2025-03-14T08:00:00Z", Kind::restored, some, "Mar 1, 2025, 8:00 AM"),
         ui::Symbol::clockArrowCirclepath,
         "Restored the backup of Mar 1, 2025, 8:00 AM: 3 added · 1 updated · 0 moved · 2 removed"},
        {historyEntry("2025-03-14T08:00:00Z", Kind::restored), ui::Symbol::clockArrowCirclepath,
         "Restored the backup of ?: nothing to change"},
        // A detail holding a placeholder is shown as it is.
        {historyEntry("2025-03-14T08:00:00Z", Kind::failed, std::nullopt, "%@ %lld"),
         ui::Symbol::exclamationmarkTriangle,
         "Error: %@ %lld"},
    };
    // Titles must match exactly, so markup and placeholders in a detail come through verbatim. The
    // symbol colour is orange for failed entries and secondary for every other kind.
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.title);
        EXPECT_EQ(HistoryRow::symbol(testCase.entry), testCase.symbol);
        EXPECT_EQ(HistoryRow::title(testCase.entry), QString::fromUtf8(testCase.title));
        EXPECT_EQ(HistoryRow::symbolColor(testCase.entry),
                  testCase.entry.kind == Kind::failed ? ui::ColorRole::orange : ui::ColorRole::secondary);
    }
}

// A repeated entry keeps its first date and adds the count and only the time of the last run: a
// run ending on Mar 15 at 09:45:10 reads "last at 9:45 AM", with no date.
TEST(HistoryRowTest, TheSubtitleIsTheFirstDateAndForRepeatsHowOftenAndTheLastTime) {
    SyncHistoryEntry once = historyEntry("2025-03-14T08:30:00Z", Kind::upToDate);
    EXPECT_EQ(HistoryRow::subtitle(once, utc), QStringLiteral("Mar 14, 2025, 8:30 AM"));
    EXPECT_EQ(HistoryRow::subtitle(repeated(once, 4, "2025-03-15T09:45:10Z"), utc),
              QStringLiteral("Mar 14, 2025, 8:30 AM · 4 times, last at 9:45 AM"));
    EXPECT_EQ(HistoryRow::subtitle(repeated(once, 1, "2025-03-15T09:45:10Z"), utc),
              QStringLiteral("Mar 14, 2025, 8:30 AM"));
}

TEST(HistoryExportTest, TheFileIsTheHeaderAnEmptyLineAndOneLinePerEntryOldestFirst) {
    QString text = HistoryView::logText(HistoryView::headerLine(goldenWording.version, goldenWording.system),
                                        threeEntries());
    EXPECT_EQ(text.toStdString(), golden());
    // With no version the header shows "?", and with no entries the file is just the header line
    // and an empty line.
    EXPECT_EQ(HistoryView::logText(HistoryView::headerLine({}, QStringLiteral("Linux")), {}),
              QStringLiteral("Quendral ? · Linux\n\n"));
}

// Each break, CRLF included, becomes one space: "a\r\nb" gives "a b", not two spaces.
TEST(HistoryExportTest, EveryKindOfLineBreakInATitleBecomesASpace) {
    EXPECT_EQ(HistoryView::oneLine(QStringLiteral("a\r\nb\nc\rd\u2028e\u2029f\u0085g\vh\fi")),
              QStringLiteral("a b c d e f g h i"));
    SyncHistoryEntry twoLines = historyEntry("2025-03-14T10:02:03Z", Kind::failed, std::nullopt, "first\r\nsecond");
    // A log line is the entry's ISO UTC time, two spaces, then the title on one line.
    EXPECT_EQ(HistoryView::logLine(twoLines), QStringLiteral("2025-03-14T10:02:03Z  Error: first second"));
    // The window keeps the text as recorded.
    EXPECT_EQ(HistoryRow::title(twoLines), QStringLiteral("Error: first\r\nsecond"));
}

// The header's system text starts with Qt's product name and ends with the kernel version; the
// last check makes sure macOS is never named.
TEST(HistoryExportTest, TheHeaderNamesThisSystemWithItsKernel) {
    QString system = HistoryView::thisSystem();
    EXPECT_TRUE(system.startsWith(QSysInfo::prettyProductName())) << system.toStdString();
    EXPECT_TRUE(system.endsWith(QStringLiteral(", kernel ") + QSysInfo::kernelVersion())) << system.toStdString();
    EXPECT_FALSE(system.contains(QStringLiteral("macOS")));
}

class HistoryViewTest : public ::testing::Test {
protected:
    testing::WidgetApplicationReady application_;
    testing::CoordinatorTestbed bed_;
    testing::FakeViewEnvironment environment_;
    std::unique_ptr<HistoryView> view_;

    // The history as the coordinator finds it at start-up.
    void start(const std::vector<SyncHistoryEntry>& history) {
        // An empty history writes no file at all, so the coordinator starts with none.
        if (!history.empty()) testing::writeHistory(bed_.supportDirectory(), history);
        bed_.start();
        // Created after the coordinator has started, so the view sees the loaded history.
        view_ = std::make_unique<HistoryView>(*bed_.coordinator, environment_.saveDialog, environment_.alerts,
                                              goldenWording);
        view_->resize(HistoryView::windowWidth, HistoryView::windowHeight);
        view_->show();
        QApplication::processEvents();
    }

    template <typename Widget>
    Widget& find(const char* name) {
        auto* widget = view_->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return *widget;
    }

    // Titles in the order rows() returns them, which is the displayed order, newest first.
    std::vector<QString> titles() const {
        std::vector<QString> found;
        for (HistoryRow* row : view_->rows()) {
            found.push_back(row->findChild<ui::WrappingLabel*>(QStringLiteral("title"))->text());
        }
        return found;
    }

    // processEvents lets whatever the click queued, such as the save, finish before the checks.
    void clickExport() {
        QTest::mouseClick(&find<QPushButton>("exportButton"), Qt::LeftButton);
        QApplication::processEvents();
    }
};

TEST_F(HistoryViewTest, AnEmptyHistoryShowsTheClockAndNoSyncsYetAndCannotBeExported) {
    start({});
    EXPECT_TRUE(find<QWidget>("emptyState").isVisible());
    EXPECT_EQ(find<QLabel>("emptyTitle").text(), QStringLiteral("No syncs yet"));
    EXPECT_EQ(find<ui::SymbolView>("emptySymbol").symbol(), ui::Symbol::clock);
    EXPECT_FALSE(find<QPushButton>("exportButton").isEnabled());
    EXPECT_EQ(find<ui::WrappingLabel>("note").text(),
              QStringLiteral("Repeated checks with nothing new count as one line."));
    EXPECT_EQ(view_->windowTitle(), QStringLiteral("Sync Log"));
    EXPECT_TRUE(view_->rows().empty());
}

// Beyond order and colours, every title must be tall enough to show all its text, and a new entry
// must show up at the top without reopening.
TEST_F(HistoryViewTest, RowsShowNewestFirstAndANewOutcomeAppearsOnTop) {
    start(threeEntries());
    EXPECT_FALSE(find<QWidget>("emptyState").isVisible());
    EXPECT_TRUE(find<QPushButton>("exportButton").isEnabled());
    std::vector<QString> expected = {
        QStringLiteral("Waiting for confirmation: many removals (0 added · 0 updated · 0 moved · 120 removed)"),
        QStringLiteral("Error: The profile answered late:\ntry again later"),
        QStringLiteral("Equal to the reference"),
    };
    EXPECT_EQ(titles(), expected);
    std::vector<HistoryRow*> rows = view_->rows();
    ASSERT_EQ(rows.size(), 3u);
    // The middle row is the failed entry, the only orange one.
    EXPECT_EQ(rows[1]->findChild<ui::SymbolView*>(QStringLiteral("symbol"))->tint().role, ui::ColorRole::orange);
    EXPECT_EQ(rows[2]->findChild<ui::SymbolView*>(QStringLiteral("symbol"))->tint().role, ui::ColorRole::secondary);
    EXPECT_EQ(rows[2]->findChild<ui::WrappingLabel*>(QStringLiteral("subtitle"))->text(),
              QStringLiteral("Mar 14, 2025, 8:30 AM · 4 times, last at 9:45 AM"));
    for (HistoryRow* row : rows) {
        auto* title = row->findChild<ui::WrappingLabel*>(QStringLiteral("title"));
        // The height the label needs at its width must not exceed the height it got, or the text
        // would be clipped.
        EXPECT_LE(title->heightForWidth(title->width()), title->height()) << "the whole title shows";
    }

    // Recorded after the view opened; the view must pick it up and put it on top.
    bed_.coordinator->record(SyncHistoryEntry(at("2025-03-14T10:30:00Z"), "A1B2", Kind::resumed));
    QApplication::processEvents();
    EXPECT_EQ(titles().front(), QStringLiteral("Resumed"));
    EXPECT_EQ(titles().size(), 4u);
}

TEST_F(HistoryViewTest, ExportWritesTheHistoryOldestFirstWhereTheUserChose) {
    start(threeEntries());
    testing::TemporaryFolder folder;
    fs::path file = folder.path() / "chosen.txt";
    // Old content in the chosen file proves the export replaces it rather than appending.
    files::writeAtomically(file, "an older file");
    environment_.saveDialog.nextAnswer = QString::fromStdString(file.string());
    clickExport();
    ASSERT_EQ(environment_.saveDialog.requests.size(), 1u);
    EXPECT_EQ(environment_.saveDialog.requests[0].suggestedName, QStringLiteral("Quendral log.txt"));
    EXPECT_EQ(environment_.saveDialog.requests[0].defaultSuffix, QStringLiteral("txt"));
    EXPECT_EQ(files::readFile(file), golden());
    EXPECT_TRUE(environment_.alerts.shown.empty());
}

TEST_F(HistoryViewTest, ACancelledExportWritesNothingAndShowsNothing) {
    start(threeEntries());
    // No answer stands for a cancelled dialog: it is asked once and nothing is written or
    // reported.
    environment_.saveDialog.nextAnswer.reset();
    clickExport();
    EXPECT_EQ(environment_.saveDialog.requests.size(), 1u);
    EXPECT_TRUE(environment_.alerts.shown.empty());
}

TEST_F(HistoryViewTest, AnExportIntoAReadOnlyFolderShowsAWarningWithTheError) {
    start(threeEntries());
    testing::TemporaryFolder folder;
    fs::path locked = folder.path() / "locked";
    fs::create_directory(locked);
    // 0555 leaves the folder readable but takes no new file.
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    // The superuser writes into any folder of the user's: the system's
    // process folder takes no new file from anyone.
    const bool superuser = ::geteuid() == 0;
    if (superuser) locked = "/proc";
    fs::path file = locked / "Quendral log.txt";
    environment_.saveDialog.nextAnswer = QString::fromStdString(file.string());
    clickExport();
    // Write permission is given back so the temporary folder can be removed afterwards.
    if (!superuser) ::chmod(locked.c_str(), 0755);
    EXPECT_FALSE(fs::exists(file));
    ASSERT_EQ(environment_.alerts.shown.size(), 1u);
    const ui::Alert& warning = environment_.alerts.shown[0];
    EXPECT_EQ(warning.title, QStringLiteral("The sync log couldn't be exported"));
    // The message is the chosen path, ": ", then the error text.
    EXPECT_TRUE(warning.message.startsWith(QString::fromStdString(file.string()) + QStringLiteral(": ")))
        << warning.message.toStdString();
    if (!superuser) {
        // Only the ordinary user's case pins the error text, since /proc fails in its own way.
        EXPECT_TRUE(warning.message.endsWith(QStringLiteral(": Permission denied")));
    }
    ASSERT_EQ(warning.buttons.size(), 1u);
    EXPECT_EQ(warning.buttons[0].text, QStringLiteral("OK"));
}

class HistoryWindowTest : public ::testing::Test {
protected:
    testing::WidgetApplicationReady application_;
    testing::CoordinatorTestbed bed_;
    testing::FakeViewEnvironment environment_;
    // A real window activation, not a fake, so the view is really raised and shown.
    ui::QtWindowActivation activation_;
};

// The view is made lazily on the first show, kept across closes, and destroyed only by the
// window's close.
TEST_F(HistoryWindowTest, OpenedTwiceItIsOneWindowAndComesBackWhereItWasLeft) {
    SyncCoordinator& sync = bed_.start();
    HistoryWindow window(environment_.saveDialog, environment_.alerts, activation_, goldenWording);
    EXPECT_EQ(window.view(), nullptr);
    window.show(sync);
    HistoryView* view = window.view();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->isWindow());
    EXPECT_EQ(view->size(), QSize(HistoryView::windowWidth, HistoryView::windowHeight));
    // Centred at first, give or take the window's frame.
    EXPECT_LE((view->geometry().center() - view->screen()->availableGeometry().center()).manhattanLength(), 8);

    // A second show reuses the same view rather than opening another.
    window.show(sync);
    EXPECT_EQ(window.view(), view);

    // A moved and resized view must reopen with this position and size.
    view->move(40, 30);
    view->resize(600, 500);
    view->close();
    QApplication::processEvents();
    EXPECT_FALSE(view->isVisible());
    window.show(sync);
    EXPECT_EQ(window.view(), view) << "closing only hid it";
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->pos(), QPoint(40, 30));
    EXPECT_EQ(view->size(), QSize(600, 500));

    // Closing the window itself destroys the view; the next show would build a new one.
    window.close();
    EXPECT_EQ(window.view(), nullptr);
}

}  // namespace
}  // namespace quendral
