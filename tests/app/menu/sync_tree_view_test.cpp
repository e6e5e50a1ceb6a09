/*
 * Drives a real SyncTreeView against a fake model, clicking its widgets with QTest and checking
 * both the rows it shows and the calls the model records. Each test sets model_ fields before
 * show(), because the view is built from them at that point. Later changes reach the view only
 * through model_.notify() followed by settle(). Rows are found by object names of the form
 * "row:<id>", and controls inside them by their own object names. A second suite builds gallery
 * scenes and checks that no visible wrapping label is shorter than its text needs.
 */
#include "app/menu/sync_tree_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLayout>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/menu/candidate_row.h"
#include "app/menu/menu_content_view.h"
#include "app/menu/reference_card_view.h"
#include "app/menu/sync_tree_card.h"
#include "app/menu/sync_tree_row.h"
#include "app/ui/plain_text.h"
#include "app/ui/store_page.h"
#include "app/ui/wrapping_label.h"
#include "tests/support/gallery/sync_tree_scenes.h"
#include "tests/support/menu/fake_menu_model.h"
#include "tests/support/platform/fake_clock.h"
#include "tests/support/ui/fake_view_environment.h"
#include "tests/support/ui/widget_application.h"

namespace quendral {
namespace {

using Calls = std::vector<std::string>;
using Status = SyncCoordinator::Status;

// The constructor connects the reference profile R1 in chrome and one kept target T1 in brave. It
// chooses chrome, brave and edge, with safari among the installed apps, so each test only adjusts
// what it needs.
class SyncTreeViewTest : public ::testing::Test {
protected:
    // Declared first, so it is constructed before, and destroyed after, the view and the fakes
    // that widgets use.
    testing::WidgetApplicationReady application_;
    testing::FakeMenuModel model_;
    testing::FakeViewEnvironment environment_;
    // Created in show() rather than in the constructor, so a test can change model_ before the
    // view first reads it.
    std::unique_ptr<SyncTreeView> view_;

    SyncTreeViewTest() {
        model_.referenceValue = SyncReference::profile("R1");
        model_.connect("R1", "chrome", "Home", 1204, true);
        model_.connect("T1", "brave", "Work", 318);
        model_.targetsValue = {"T1"};
        model_.chosenBrowsersValue = std::vector<std::string>{"chrome", "brave", "edge"};
        model_.installedValue = {BrowserApp::safari(), BrowserApp::of(*Browser::withID("chrome")),
                                 BrowserApp::of(*Browser::withID("brave")), BrowserApp::of(*Browser::withID("edge"))};
    }

    void show() {
        // model_ fills both model parameters. The fixed English/United States locale and UTC zone
        // keep the shown texts the same on every machine.
        view_ = std::make_unique<SyncTreeView>(model_, model_, environment_.workspace, environment_.browserIcons,
                                               DateStyle{QLocale(QLocale::English, QLocale::UnitedStates),
                                                         QTimeZone("UTC")});
        // Sizing to heightForWidth(352) gives every row its full laid-out size, so the centre
        // points that click() aims at lie inside real widgets.
        view_->resize(352, view_->heightForWidth(352));
        view_->show();
        settle();
    }
    // The next turn: the coalesced refresh, and the removal of replaced widgets.
    void settle() {
        QApplication::processEvents();
        // processEvents alone does not run deferred deletions, so widgets replaced by deleteLater
        // would otherwise linger and still be found by findChild.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    std::vector<std::string> rowNames() {
        std::vector<std::string> names;
        // The order follows rowWidgets(), so tests comparing these vectors check row order as well
        // as membership.
        for (SyncTreeRow* row : view_->rowWidgets()) names.push_back(row->objectName().toStdString());
        return names;
    }
    SyncTreeRow& row(const char* id) {
        auto* row = view_->findChild<SyncTreeRow*>(QStringLiteral("row:") + QString::fromLatin1(id));
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void. The message names the missing id.
        EXPECT_NE(row, nullptr) << id;
        return *row;
    }
    template <typename Widget>
    Widget* inRow(const char* id, const char* name) {
        // Returns null when the row has no child of that name, which tests use to check that a
        // control is absent.
        return row(id).findChild<Widget*>(QString::fromLatin1(name));
    }
    void click(QWidget* widget) {
        // These ASSERTs end only this helper, not the calling test. A hidden or missing widget is
        // reported here instead of being clicked silently.
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisibleTo(view_.get()));
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
        settle();
    }
};

TEST_F(SyncTreeViewTest, ConfirmingAndRemovingTheCopiesFromARowStoresTheConsentAndAsks) {
    ConfirmationRequest request;
    request.summary = {212, 0, 14, 0};
    request.chromeOnlyCopies = 6;
    request.targets = {"1", "2", false};
    // T1 waits for confirmation with 6 Chrome-only copies. Confirming with removal must store a
    // consent before requesting the sync.
    model_.states["T1"].status = Status::needsConfirmation(request);
    model_.states["T1"].chromeOnlyCopies = 6;
    show();
    // The confirmation offers the copies' removal; the row's own line does not stand beside it.
    EXPECT_EQ(inRow<QPushButton>("T1", "removeCopiesButton"), nullptr);
    click(inRow<QPushButton>("T1", "confirmRemovingCopiesButton"));
    EXPECT_EQ(model_.calls, (Calls{"storeConsent T1", "requestSync confirmed by the user"}));
    // The consent allows exactly as many removals as there are copies (6), and carries the
    // request's targets as its start.
    EXPECT_EQ(model_.consents.at("T1").removalsUpTo, 6);
    EXPECT_TRUE(model_.consents.at("T1").removeCopies);
    EXPECT_EQ(model_.consents.at("T1").start, request.targets);
}

TEST_F(SyncTreeViewTest, ACandidateProfileBecomesATargetAndStopKeepingTakesItOut) {
    // P2 lives in the reference's browser but is not a target, so it appears as a candidate
    // between the kept T1 and the profile-less edge browser row.
    model_.connect("P2", "chrome", "Personal", 12);
    show();
    EXPECT_EQ(rowNames(), (Calls{"row:T1", "row:P2", "row:browser edge"}));
    auto& candidate = static_cast<CandidateRow&>(*row("P2").content());
    EXPECT_EQ(candidate.toolTip(), ui::plainToolTip(QStringLiteral("Keep this profile equal to the reference")));
    // The reference's own browser: another profile of it.
    EXPECT_EQ(candidate.content().detail, QStringLiteral("Another profile · 12 bookmarks · this computer only"));
    SyncTreeRow* edge = &row("browser edge");

    click(row("P2").content());
    EXPECT_EQ(model_.calls, Calls{"setTargets T1,P2"});
    EXPECT_EQ(rowNames(), (Calls{"row:T1", "row:P2", "row:browser edge"}));
    EXPECT_NE(inRow<QAbstractButton>("P2", "stopKeepingButton"), nullptr);
    // Rows that stay keep their widgets.
    EXPECT_EQ(&row("browser edge"), edge);

    click(inRow<QAbstractButton>("T1", "stopKeepingButton"));
    EXPECT_EQ(model_.calls.back(), "setTargets P2");
    // No longer kept, still connected: offered again.
    EXPECT_EQ(rowNames(), (Calls{"row:P2", "row:T1", "row:browser edge"}));
    EXPECT_NE(dynamic_cast<CandidateRow*>(row("T1").content()), nullptr);
    EXPECT_EQ(inRow<QAbstractButton>("P2", "stopKeepingButton")->toolTip(),
              ui::plainToolTip(QStringLiteral("Stop keeping this profile equal")));
}

TEST_F(SyncTreeViewTest, ABrowserRowOpensTheStorePageInThatBrowser) {
    show();
    EXPECT_EQ(row("browser edge").content()->toolTip(),
              ui::plainToolTip(QStringLiteral("Open the Chrome Web Store in Microsoft Edge")));
    click(row("browser edge").content());
    // The store URL is opened in edge through the workspace, without touching the model.
    EXPECT_EQ(environment_.workspace.opened,
              (std::vector<testing::FakeWorkspace::Opened>{{"edge", ui::storeURL()}}));
    EXPECT_TRUE(model_.calls.empty());
}

TEST_F(SyncTreeViewTest, WithSafariAsTheReferenceTheTwoWayButtonExplainsInsteadOfWriting) {
    // A Safari reference cannot take changes back, so clicking the two-way button toggles an
    // explanation. The button stays unchecked, nothing is written, and twoWayTargetsValue is
    // unchanged.
    model_.referenceValue = SyncReference::safari();
    model_.twoWayTargetsValue = {"T1"};
    show();
    auto* twoWay = inRow<QAbstractButton>("T1", "twoWayButton");
    ASSERT_NE(twoWay, nullptr);
    EXPECT_FALSE(twoWay->isChecked());
    EXPECT_EQ(inRow<ui::WrappingLabel>("T1", "twoWayExplanation"), nullptr);

    click(twoWay);
    auto* explanation = inRow<ui::WrappingLabel>("T1", "twoWayExplanation");
    ASSERT_NE(explanation, nullptr);
    EXPECT_TRUE(explanation->isVisibleTo(view_.get()));
    EXPECT_FALSE(twoWay->isChecked());

    click(twoWay);
    EXPECT_EQ(inRow<ui::WrappingLabel>("T1", "twoWayExplanation"), nullptr);
    EXPECT_TRUE(model_.calls.empty());
    EXPECT_EQ(model_.twoWayTargetsValue, Calls{"T1"});
}

TEST_F(SyncTreeViewTest, WithABrowserProfileReferenceTheTwoWayButtonTurnsItOnAndOff) {
    // With a browser profile as reference, each click writes through setTwoWay and flips the
    // button's checked state and tool tip.
    show();
    auto* twoWay = inRow<QAbstractButton>("T1", "twoWayButton");
    EXPECT_EQ(twoWay->toolTip(),
              ui::plainToolTip(QStringLiteral("Also take the changes made in this profile to the reference")));
    click(twoWay);
    EXPECT_EQ(model_.calls, Calls{"setTwoWay on T1"});
    EXPECT_TRUE(twoWay->isChecked());
    EXPECT_EQ(twoWay->toolTip(),
              ui::plainToolTip(QStringLiteral("Changes made in this profile also reach the reference. Click to stop")));
    EXPECT_NE(inRow<QWidget>("T1", "twoWayLabel"), nullptr);
    click(twoWay);
    EXPECT_EQ(model_.calls, (Calls{"setTwoWay on T1", "setTwoWay off T1"}));
    EXPECT_FALSE(twoWay->isChecked());
}

TEST_F(SyncTreeViewTest, StandbyAndCopiesOfferTheirButtonsExceptWhileBusy) {
    // While the model is busy, the standby and copy buttons are shown but disabled.
    model_.states["T1"].status = Status::standby("Office Mac");
    model_.states["T1"].chromeOnlyCopies = 3;
    model_.isBusyValue = true;
    show();
    EXPECT_EQ(inRow<QPushButton>("T1", "useThisMacButton")->text(), QStringLiteral("Use this Computer"));
    EXPECT_FALSE(inRow<QPushButton>("T1", "useThisMacButton")->isEnabled());
    EXPECT_FALSE(inRow<QPushButton>("T1", "removeCopiesButton")->isEnabled());

    model_.isBusyValue = false;
    // notify() followed by settle() is the only path by which the view learns that isBusyValue
    // changed.
    model_.notify();
    settle();
    click(inRow<QPushButton>("T1", "useThisMacButton"));
    click(inRow<QPushButton>("T1", "removeCopiesButton"));
    // Removing copies stores the consent before requesting the sync, with removals allowed up to
    // the 3 copies.
    EXPECT_EQ(model_.calls, (Calls{"useThisMac T1", "storeConsent T1", "requestSync remove copies"}));
    EXPECT_EQ(model_.consents.at("T1").removalsUpTo, 3);
}

TEST_F(SyncTreeViewTest, TheSafariPermissionBlockShowsTheFilesFolder) {
    model_.referenceValue = SyncReference::safari();
    model_.referenceStatusValue = SyncCoordinator::ReferenceStatus::needsSafari();
    model_.safariValue = AppModel::SafariStatus::needsFullDiskAccess();
    show();
    EXPECT_EQ(view_->referenceCard().card().branch(), SyncTreeBranch::attention);
    // The Safari reference needs Full Disk Access, so its card shows the attention branch and an
    // access button.
    auto* button = view_->referenceCard().findChild<QPushButton*>(QStringLiteral("safariAccessButton"));
    click(button);
    EXPECT_EQ(model_.calls, Calls{"openFullDiskAccessSettings"});

    model_.safariValue = AppModel::SafariStatus::loaded({10, 2});
    model_.notify();
    settle();
    // The same button pointer is checked after the refresh, so it must survive the refresh hidden
    // rather than be deleted.
    EXPECT_FALSE(button->isVisibleTo(view_.get()));
}

TEST_F(SyncTreeViewTest, NoticesFollowTheModels) {
    show();
    auto notice = [&](const char* name) { return view_->findChild<QWidget*>(QString::fromLatin1(name)); };
    EXPECT_EQ(notice("oldExtensionNotice"), nullptr);
    // Connecting a profile under a legacy id in edge shows the old-extension notice. It also
    // removes edge's browser row, leaving only T1.
    model_.connect("legacy-42", "edge");
    model_.notify();
    settle();
    ASSERT_NE(notice("oldExtensionNotice"), nullptr);
    EXPECT_TRUE(notice("oldExtensionNotice")->isVisibleTo(view_.get()));
    // The old extension's browser is used: no row for it.
    EXPECT_EQ(rowNames(), Calls{"row:T1"});
}

TEST_F(SyncTreeViewTest, TheMenuWindowFollowsTheTreesHeight) {
    testing::FakeClock clock;
    // Built without a DateStyle, unlike show(), and handed to the window as its tree.
    auto* tree = new SyncTreeView(model_, model_, environment_.workspace, environment_.browserIcons);
    MenuContentView window(model_, model_, clock, QStringLiteral("0.1.0"), tree);
    window.show();
    settle();
    int before = window.height();
    EXPECT_EQ(before, window.heightForWidth(MenuContentView::windowWidth));

    model_.connect("P2", "edge", "School", 12);
    // A new candidate row and a standby line both add height, so the window must grow and still
    // match its own heightForWidth.
    model_.states["T1"].status = Status::standby("Office Mac");
    model_.notify();
    settle();
    EXPECT_GT(window.height(), before);
    EXPECT_EQ(window.height(), window.heightForWidth(MenuContentView::windowWidth));
}

}  // namespace
}  // namespace quendral

namespace quendral {
namespace {

// Every line of the tree takes the height all its lines need, in the
// gallery's scenes of it, once the window has followed the content.
TEST(SyncTreeSceneTest, NoLineIsCutShort) {
    testing::WidgetApplicationReady application;
    for (auto build : {testing::menuWithSyncTree, testing::syncTreeIdle, testing::syncTreeSafari}) {
        testing::SceneView scene = build();
        QWidget& widget = *scene.widget;
        widget.show();
        // Several turns let queued refreshes and layout requests settle before the height is
        // measured.
        for (int turn = 0; turn < 3; ++turn) QApplication::processEvents();
        // Resizing to the layout's total height for the current width is the same
        // follow-the-content step the menu window takes.
        widget.resize(widget.width(), widget.layout()->totalHeightForWidth(widget.width()));
        QApplication::processEvents();
        int labels = 0;
        for (ui::WrappingLabel* label : widget.findChildren<ui::WrappingLabel*>()) {
            if (!label->isVisibleTo(&widget)) continue;
            ++labels;
            // Each visible label must be at least as tall as its heightForWidth at its actual
            // width. Otherwise a line of its text is clipped.
            EXPECT_LE(label->heightForWidth(label->width()), label->height()) << label->text().toStdString();
        }
        // At least 8 visible labels per scene, so a scene that failed to build its rows cannot
        // pass vacuously.
        EXPECT_GE(labels, 8);
    }
}

}  // namespace
}  // namespace quendral
