/*
 * Tests the confirmation screen shown while a sync target waits for the user's approval, in two
 * layers. First, confirmationContent and countsText are checked as plain data: each reason maps to
 * a title, symbol, title colour, optional explanation and button text, and a request's counts
 * become an ordered list of lines. Then a ConfirmationView is built over a FakeMenuModel whose
 * target "T1" is already in the needsConfirmation state, its buttons are clicked, and the consent
 * stored and the call strings recorded by the fake are compared. A press reads the model's state
 * as it is at that moment, so some tests change model_.states between clicks.
 */
#include "app/menu/confirmation_view.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/ui/symbol_label.h"
#include "app/ui/wrapping_label.h"
#include "tests/support/menu/fake_menu_model.h"
#include "tests/support/ui/widget_application.h"

namespace quendral {
namespace {

using Reason = ConfirmationRequest::Reason;
using Calls = std::vector<std::string>;
using ui::ColorRole;
using ui::Symbol;

struct ReasonCase {
    Reason reason;
    const char* title;
    // std::nullopt where the reason is drawn with no symbol; in the table below that is firstSync
    // alone.
    std::optional<Symbol> symbol;
    ColorRole titleColour;
    const char* explanation;  // empty: none
    const char* button;
};

// Expected wording for six reasons, checked one by one in the first test. Only largeRemoval and
// largeChange use the orange title colour, and only firstSync has neither a symbol nor an
// explanation.
const std::vector<ReasonCase> reasonCases = {
    {Reason::firstSync, "First sync with this profile", std::nullopt, ColorRole::primary, "",
     "Start syncing this profile"},
    {Reason::targetFoldersChanged, "The browser now keeps the bookmarks in other folders", Symbol::arrowLeftArrowRight,
     ColorRole::primary,
     "This happens after signing in to an account or out of it. Check before syncing into the new folders.",
     "Confirm and sync into the new folders"},
    {Reason::chromeContentChanged, "Most of Quendral's bookmarks are gone from this profile",
     Symbol::questionmarkFolder, ColorRole::primary,
     "This happens after signing in to another account, or after removing them in the browser. Check before copying "
     "the reference's bookmarks into these folders again.",
     "Copy the reference's bookmarks again"},
    {Reason::largeRemoval, "This sync removes many bookmarks", Symbol::exclamationmarkTriangle, ColorRole::orange, "",
     "Remove and sync"},
    {Reason::largeChange, "This sync moves or renames many bookmarks", Symbol::arrowUpArrowDown, ColorRole::orange,
     "Nothing is removed, but check that the changes in the reference are the ones you made.", "Apply and sync"},
    {Reason::twoWayStart, "Changes made in this profile will also reach the reference", Symbol::arrowUpArrowDown,
     ColorRole::primary,
     "From now on, what you add, rename, move or remove here also changes the reference. First the reference gets "
     "what this profile has and it doesn't.",
     "Start two-way sync"},
};

// Gives every request the same summary, read in countsText's order as 12 added, 0 updated, 3 moved
// and 1 removed. The view tests derive their expected consent limits from it: one removal, plus
// the copies when the user also removes them.
ConfirmationRequest requestFor(Reason reason, int copies = 0) {
    ConfirmationRequest request;
    request.reason = reason;
    request.summary = {12, 0, 3, 1};
    request.chromeOnlyCopies = copies;
    return request;
}

// The copies can be removed at once only for the three reasons that (re)start with the profile's
// folders, and only when there is at least one copy.
TEST(ConfirmationContentTest, EachReasonHasItsHeadingAndButton) {
    for (const ReasonCase& expected : reasonCases) {
        SCOPED_TRACE(ConfirmationRequest::reasonName(expected.reason));
        // Built with 3 copies so that offersRemovingCopies has something to offer; the 0-copy
        // request two lines below must always answer false.
        ConfirmationContent content = confirmationContent(requestFor(expected.reason, 3));
        EXPECT_EQ(content.title, QString::fromUtf8(expected.title));
        EXPECT_EQ(content.symbol, expected.symbol);
        EXPECT_EQ(content.titleColour, expected.titleColour);
        // An empty explanation in the table means the content carries no explanation at all, not
        // an empty string, so nullopt is required.
        if (*expected.explanation == '\0') {
            EXPECT_EQ(content.explanation, std::nullopt);
        } else {
            EXPECT_EQ(content.explanation, QString::fromUtf8(expected.explanation));
        }
        EXPECT_EQ(content.mainButton, QString::fromUtf8(expected.button));
        // Only a (re)start with the profile's folders lets the copies go at once.
        bool starts = expected.reason == Reason::firstSync || expected.reason == Reason::targetFoldersChanged ||
                      expected.reason == Reason::chromeContentChanged;
        EXPECT_EQ(content.offersRemovingCopies, starts);
        EXPECT_FALSE(confirmationContent(requestFor(expected.reason, 0)).offersRemovingCopies);
    }
}

// An all-zero summary reads as one phrase, but a single nonzero field shows all four counts, zeros
// included, in the order add, update, move, remove.
TEST(ConfirmationContentTest, CountsReadAsWhatTheRunWouldDo) {
    EXPECT_EQ(countsText({}), QStringLiteral("Nothing to change"));
    EXPECT_EQ(countsText({0, 0, 0, 1}), QStringLiteral("0 to add · 0 to update · 0 to move · 1 to remove"));
    EXPECT_EQ(countsText({12, 4, 3, 1}), QStringLiteral("12 to add · 4 to update · 3 to move · 1 to remove"));
    // A default-constructed request has the zero summary, so its counts fall back to the same
    // phrase.
    EXPECT_EQ(confirmationContent(ConfirmationRequest{}).counts, QStringLiteral("Nothing to change"));
}

// Fields are set in a different order from the expected lines, so the comparison proves the lines
// keep a fixed order of their own. Each line also has its object name and colour, and only the
// perfect-sync and account lines are orange.
TEST(ConfirmationContentTest, CountLinesStandInTheirOrderOnlyFromOne) {
    ConfirmationRequest request = requestFor(Reason::firstSync);
    request.chromeOnlyRemoved = 2;
    request.linkedExisting = 40;
    request.movedFromOtherFolders = 5;
    request.chromeOnlyBookmarks = 7;
    request.chromeOnlyCopies = 3;
    // This flag alone adds the account warning, the last line.
    request.targets.syncsWithAccount = true;
    using Line = ConfirmationContent::Line;
    EXPECT_EQ(
        confirmationContent(request).lines,
        (std::vector<Line>{
            {"perfectSyncLine",
             QStringLiteral("2 of the items to remove exist only in this profile: perfect sync removes them"),
             ColorRole::orange},
            {"linkedLine", QStringLiteral("40 items already in this profile are kept and linked, not recreated"),
             ColorRole::secondary},
            {"movedLine",
             QStringLiteral("5 bookmarks already in this profile, in other folders, are moved where they are in "
                            "the reference"),
             ColorRole::secondary},
            {"profileOnlyLine", QStringLiteral("7 bookmarks only in this profile, left as they are"),
             ColorRole::secondary},
            {"copiesLine", QStringLiteral("3 items in this profile are extra copies of the reference's bookmarks"),
             ColorRole::secondary},
            {"accountLine",
             QStringLiteral("This profile syncs with an account: the changes also reach its other devices."),
             ColorRole::orange},
        }));

    // Zero and (never expected) negative counts show no line.
    ConfirmationRequest none = requestFor(Reason::largeRemoval);
    // A negative count is treated like zero, so a largeRemoval request with no other counts yields
    // no lines.
    none.linkedExisting = -1;
    EXPECT_TRUE(confirmationContent(none).lines.empty());
    // Without request.towardReference set, the content has no heading for changes toward the
    // reference.
    EXPECT_EQ(confirmationContent(none).towardReference, std::nullopt);
}

// A push toward the reference gets a heading instead, and even with syncsWithAccount set it shows
// no lines, so the account warning is dropped.
TEST(ConfirmationContentTest, ChangesTowardTheReferenceSayWhereTheyGoAndNeverWarnOfTheAccount) {
    ConfirmationRequest request = requestFor(Reason::twoWayStart);
    request.towardReference = true;
    request.targets.syncsWithAccount = true;
    ConfirmationContent content = confirmationContent(request);
    EXPECT_EQ(content.towardReference,
              QStringLiteral("These changes are made in the reference, from what changed in this profile:"));
    EXPECT_TRUE(content.lines.empty());
}

class ConfirmationViewTest : public ::testing::Test {
protected:
    testing::WidgetApplicationReady application_;
    testing::FakeMenuModel model_;

    // The fake's status for "T1" is set first because a press checks the target's current status;
    // the width of 352 and its matching height let the wrapping labels lay out, and processEvents
    // settles layout and visibility before any assertion.
    std::unique_ptr<ConfirmationView> shown(const ConfirmationRequest& request) {
        model_.states["T1"].status = SyncCoordinator::Status::needsConfirmation(request);
        auto view = std::make_unique<ConfirmationView>(model_, request, "T1");
        view->resize(352, view->heightForWidth(352));
        view->show();
        QApplication::processEvents();
        return view;
    }
    // Buttons are found by object name; nullptr means the view did not create that button.
    static QPushButton* button(QWidget& view, const char* name) {
        return view.findChild<QPushButton*>(QString::fromLatin1(name));
    }
};

TEST_F(ConfirmationViewTest, ConfirmingAndRemovingTheCopiesAllowsTheirRemovalToo) {
    ConfirmationRequest request = requestFor(Reason::firstSync, 3);
    // These start folders must come back unchanged in the consent's start field.
    request.targets = {"1", "2", false};
    std::unique_ptr<ConfirmationView> view = shown(request);
    QPushButton* removing = button(*view, "confirmRemovingCopiesButton");
    ASSERT_NE(removing, nullptr);
    EXPECT_EQ(removing->text(), QStringLiteral("Confirm and also remove the copies"));
    ASSERT_TRUE(removing->isVisible());

    QTest::mouseClick(removing, Qt::LeftButton);
    // The consent is stored before the sync is requested, and this button stores and requests
    // exactly once.
    EXPECT_EQ(model_.calls, (Calls{"storeConsent T1", "requestSync confirmed by the user"}));
    SyncConsent expected;
    expected.start = request.targets;
    // 1 + 3: the summary's single removal plus the three copies the user agreed to remove.
    expected.removalsUpTo = 1 + 3;
    expected.changesUpTo = 0 + 3;
    expected.removeCopies = true;
    EXPECT_EQ(model_.consents.at("T1"), expected);
}

// For a large removal the copies are only reported: the line about them is still shown, but no
// second button offers to remove them.
TEST_F(ConfirmationViewTest, ALargeRemovalShowsTheCopiesButNoSecondButton) {
    std::unique_ptr<ConfirmationView> view = shown(requestFor(Reason::largeRemoval, 3));
    EXPECT_EQ(button(*view, "confirmRemovingCopiesButton"), nullptr);
    auto* copies = view->findChild<ui::WrappingLabel*>(QStringLiteral("copiesLine"));
    ASSERT_NE(copies, nullptr);
    EXPECT_EQ(copies->text(), QStringLiteral("3 items in this profile are extra copies of the reference's bookmarks"));
    EXPECT_EQ(view->findChild<ui::SymbolLabel*>(QStringLiteral("confirmationTitle"))->text(),
              QStringLiteral("This sync removes many bookmarks"));

    // The plain confirm button gives limits taken from the summary alone: one removal and 3
    // changes, with no copies added and removeCopies left false.
    QTest::mouseClick(button(*view, "confirmButton"), Qt::LeftButton);
    SyncConsent expected;  // no start folders for a large removal
    expected.removalsUpTo = 1;
    expected.changesUpTo = 3;
    EXPECT_EQ(model_.consents.at("T1"), expected);
}

// The view keeps the request it was drawn with, yet a press must consent to the coordinator's
// current request and must do nothing once the target is no longer waiting.
TEST_F(ConfirmationViewTest, APressTakesTheRequestAsItStandsNowAndIsDroppedOnceTheTargetNoLongerWaits) {
    std::unique_ptr<ConfirmationView> view = shown(requestFor(Reason::largeRemoval));
    // The coordinator's request changed since the view was drawn.
    ConfirmationRequest now = requestFor(Reason::largeRemoval);
    // Raising the removals from 1 to 30 after drawing; the consent below must follow the 30.
    now.summary.removed = 30;
    model_.states["T1"].status = SyncCoordinator::Status::needsConfirmation(now);
    QTest::mouseClick(button(*view, "confirmButton"), Qt::LeftButton);
    EXPECT_EQ(model_.consents.at("T1").removalsUpTo, 30);

    // Pressed again while still waiting: stored and requested again.
    QTest::mouseClick(button(*view, "confirmButton"), Qt::LeftButton);
    EXPECT_EQ(model_.calls, (Calls{"storeConsent T1", "requestSync confirmed by the user", "storeConsent T1",
                                   "requestSync confirmed by the user"}));

    model_.calls.clear();
    model_.consents.clear();
    // Once the target is syncing, a press neither stores a consent nor requests a sync.
    model_.states["T1"].status = SyncCoordinator::Status::syncing();
    QTest::mouseClick(button(*view, "confirmButton"), Qt::LeftButton);
    EXPECT_TRUE(model_.calls.empty());
    EXPECT_TRUE(model_.consents.empty());
}

// setRequest must replace the rows: the copies button of a firstSync request goes away and the
// largeChange wording takes its place.
TEST_F(ConfirmationViewTest, ANewRequestRebuildsTheRows) {
    std::unique_ptr<ConfirmationView> view = shown(requestFor(Reason::firstSync, 2));
    EXPECT_NE(button(*view, "confirmRemovingCopiesButton"), nullptr);
    view->setRequest(requestFor(Reason::largeChange));
    QApplication::processEvents(QEventLoop::AllEvents);
    // Flushes deferred deletions, so widgets removed with deleteLater are gone and findChild
    // cannot find them any longer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(button(*view, "confirmRemovingCopiesButton"), nullptr);
    EXPECT_EQ(button(*view, "confirmButton")->text(), QStringLiteral("Apply and sync"));
    auto* explanation = view->findChild<ui::WrappingLabel*>(QStringLiteral("confirmationExplanation"));
    ASSERT_NE(explanation, nullptr);
    // largeChange has an explanation, so that label must be shown again inside the view.
    EXPECT_TRUE(explanation->isVisibleTo(view.get()));
}

}  // namespace
}  // namespace quendral
