/*
 * Drives the setup window with simulated clicks and key presses, then checks what each step shows
 * and what it writes to the model. The fixture builds a SetupView over a fake model and a fake
 * view environment and finds widgets by object name inside the step's content. After every action
 * it flushes the event queue, so step content rebuilt by the view is in place before the next
 * lookup. The tests cover the five-step first run and the four-step settings flow, pickers whose
 * profiles connect, disconnect or become the reference, the store links, the login toggle and
 * installs with nothing but Safari. Parameterised and plain tests then check the mapping from
 * coordinator statuses to the sentences and symbols the first sync step shows.
 */
#include "app/setup/setup_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/menu/confirmation_view.h"
#include "app/setup/browser_card.h"
#include "app/setup/step_dots.h"
#include "app/ui/store_page.h"
#include "app/ui/symbol_label.h"
#include "app/ui/wrapping_label.h"
#include "tests/support/setup/fake_setup_model.h"
#include "tests/support/ui/fake_view_environment.h"
#include "tests/support/ui/widget_application.h"

namespace quendral {
namespace {

using Calls = std::vector<std::string>;
using Step = SetupState::Step;

// Each test gets a fresh fixture, so the fake model's recorded calls and the view start empty.
class SetupViewTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order of declaration. The view, declared last, therefore
    // goes before the fake model and environment it was given, and this member, declared first,
    // outlives every widget.
    testing::WidgetApplicationReady application_;
    testing::FakeSetupModel model_;
    testing::FakeViewEnvironment environment_;
    // Profile IDs for which the view asked the factory in open() for a confirmation widget, in
    // request order.
    std::vector<std::string> confirmations_;
    // Counts calls of the dismiss callback; the tests expect one after Done in the settings flow
    // and none in the first run.
    int dismissals_ = 0;
    std::unique_ptr<SetupView> view_;

    // Tests can replace this install list with their own, or clear the model's installed set.
    void SetUp() override { model_.install({"chrome", "brave", "edge"}); }

    // inSettings selects the settings flow, which has four step dots instead of five and no
    // open-at-login checkbox. The fake model fills both of the first two constructor parameters.
    void open(bool inSettings = false) {
        view_ = std::make_unique<SetupView>(
            model_, model_, environment_.environment(), inSettings,
            [this](const ConfirmationRequest& request, const std::string& profileID) -> QWidget* {
                // Recording the ID lets a test check which target's first sync asked for
                // confirmation; the widget itself is only reached later through statusOf.
                confirmations_.push_back(profileID);
                return new ConfirmationView(model_, request, profileID);
            },
            [this] { ++dismissals_; });
        // The view is shown before settling so that isVisibleTo and the geometry used for clicks
        // reflect a laid-out window.
        view_->show();
        settle();
    }

    // processEvents runs queued work such as model notifications. Sending DeferredDelete events
    // then destroys widgets scheduled with deleteLater, so a findChild on the new step cannot
    // return an old step's widget that is still waiting to be deleted.
    void settle() {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The result is dereferenced without a check, so this is only valid after open() has built the
    // view.
    QWidget& content() { return *view_->findChild<QWidget*>(QStringLiteral("stepContent")); }

    template <typename Widget = QWidget>
    Widget* maybe(const QString& name, QWidget* within = nullptr) {
        return (within != nullptr ? within : &content())->findChild<Widget*>(name);
    }
    template <typename Widget = QWidget>
    Widget& find(const QString& name, QWidget* within = nullptr) {
        // A missing widget is reported as a non-fatal failure that names it, so the output says
        // which lookup failed.
        Widget* widget = maybe<Widget>(name, within);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return *widget;
    }
    // Searches the whole view rather than the step content.
    QPushButton& bar(const char* name) { return *view_->findChild<QPushButton*>(QString::fromLatin1(name)); }
    // Visibility is judged relative to the view, so the answer does not depend on how the window
    // is mapped on screen.
    bool barShows(const char* name) { return bar(name).isVisibleTo(view_.get()); }

    void click(QWidget& widget) {
        // A radio button or a checkbox answers on its mark and its text, at its left.
        const bool radio =
            qobject_cast<QRadioButton*>(&widget) != nullptr || qobject_cast<QCheckBox*>(&widget) != nullptr;
        // Other widgets are clicked at their centre: a 200×30 button is hit at (100, 15). A radio
        // button or checkbox is hit 6 pixels from its left edge, on its mark. Settling afterwards
        // lets the view rebuild before the next lookup.
        QTest::mouseClick(&widget, Qt::LeftButton, {}, QPoint(radio ? 6 : widget.width() / 2, widget.height() / 2));
        settle();
    }
    void press(const char* barButton) { click(bar(barButton)); }

    QString title() { return find<ui::WrappingLabel>(QStringLiteral("stepTitle")).text(); }
    // The "status" child under "target-<id>" is one of three widget types, depending on the status
    // kind. Labels give their text and a confirmation gives its content title; any other widget
    // gives an empty string.
    QString statusOf(const std::string& profileID) {
        QWidget& status = find(QStringLiteral("status"), &find(QString::fromStdString("target-" + profileID)));
        if (auto* label = qobject_cast<ui::WrappingLabel*>(&status)) return label->text();
        if (auto* label = qobject_cast<ui::SymbolLabel*>(&status)) return label->text();
        if (auto* confirmation = qobject_cast<ConfirmationView*>(&status)) return confirmation->content().title;
        return {};
    }
};

// Walks welcome, reference, targets, connect and first sync by pressing Continue, checking the bar
// buttons and the model writes at each step.
TEST_F(SetupViewTest, AFirstRunIsClickedThroughToDone) {
    open();
    // The welcome: five dots, the first wide, no Back, "Start".
    auto& dots = *view_->findChild<StepDots*>(QStringLiteral("stepDots"));
    EXPECT_EQ(dots.count(), 5);
    EXPECT_EQ(dots.current(), 0);
    EXPECT_EQ(title(), QStringLiteral("Welcome to Quendral"));
    EXPECT_FALSE(barShows("backButton"));
    EXPECT_EQ(bar("continueButton").text(), QStringLiteral("Start"));
    // The sync diagram appears on the welcome step.
    EXPECT_NE(maybe(QStringLiteral("syncDiagram")), nullptr);

    press("continueButton");
    EXPECT_EQ(title(), QStringLiteral("Which browser holds the bookmarks you look after?"));
    // The wide dot moves to the second step.
    dots.finishMoving();
    // finishMoving ends the dot animation, so these are the final rectangles. The dots are 8
    // pixels wide and 6 apart, and the current one is 22 wide: 0, 14 (to 36), 42, 56, 70.
    std::vector<QRectF> shapes = dots.dots();
    ASSERT_EQ(shapes.size(), 5u);
    EXPECT_EQ(shapes[0], QRectF(0, 0, 8, 8));
    EXPECT_EQ(shapes[1], QRectF(14, 0, 22, 8));
    EXPECT_EQ(shapes[4], QRectF(70, 0, 8, 8));
    // Safari is preselected as the reference even though Chrome is installed.
    EXPECT_TRUE(find<BrowserCard>(QStringLiteral("card-safari")).isSelected());
    EXPECT_FALSE(find<BrowserCard>(QStringLiteral("card-chrome")).isSelected());
    EXPECT_TRUE(barShows("backButton"));
    EXPECT_EQ(bar("continueButton").text(), QStringLiteral("Continue"));
    EXPECT_TRUE(bar("continueButton").isEnabled());

    press("continueButton");
    EXPECT_EQ(title(), QStringLiteral("Which browsers should follow it?"));
    // Continue stays off until at least one target browser is chosen.
    EXPECT_FALSE(bar("continueButton").isEnabled());
    // A row's name and its selection mark both choose.
    click(find(QStringLiteral("mainButton"), &find(QStringLiteral("row-edge"))));
    click(find(QStringLiteral("selectionMark"), &find(QStringLiteral("row-brave"))));
    EXPECT_EQ(view_->state().targets.size(), 2u);
    // Edge was clicked first and so is the first target.
    EXPECT_EQ(view_->state().targets[0].id, "edge");
    ASSERT_TRUE(bar("continueButton").isEnabled());

    press("continueButton");
    EXPECT_EQ(title(), QStringLiteral("Connect the browsers"));
    EXPECT_NE(maybe(QStringLiteral("waitingText"), &find(QStringLiteral("section-edge"))), nullptr);
    EXPECT_NE(maybe(QStringLiteral("waitingText"), &find(QStringLiteral("section-brave"))), nullptr);
    // Only the first 35 characters are compared.
    EXPECT_EQ(find<ui::WrappingLabel>(QStringLiteral("safariStatus")).text().left(35),
              QStringLiteral("Quendral can't read Safari's bookma"));
    EXPECT_FALSE(bar("continueButton").isEnabled());

    // Safari becomes readable and the profiles connect while the step is open.
    model_.safariValue = AppModel::SafariStatus::loaded({120, 14, 3});
    // The count given here appears later in the option text as "80 bookmarks".
    model_.connect("E1", "edge", "Work", 80);
    model_.connect("E2", "edge", "Home");
    model_.connect("B1", "brave");
    settle();
    EXPECT_EQ(find<ui::SymbolLabel>(QStringLiteral("safariStatus")).text(),
              QStringLiteral("120 bookmarks in 14 folders"));
    // The pickers that came on screen chose their first profile.
    auto& work = find<QRadioButton>(QStringLiteral("option-E1"));
    EXPECT_EQ(work.text(), QStringLiteral("Work · 80 bookmarks"));
    EXPECT_TRUE(work.isChecked());
    EXPECT_TRUE(find<QRadioButton>(QStringLiteral("option-B1")).isChecked());
    ASSERT_TRUE(bar("continueButton").isEnabled());
    click(find<QRadioButton>(QStringLiteral("option-E2")));
    EXPECT_TRUE(find<QRadioButton>(QStringLiteral("option-E2")).isChecked());
    // Choices made in the steps are held in the view's state; nothing reaches the model before the
    // last Continue.
    EXPECT_TRUE(model_.calls.empty());

    press("continueButton");
    // All three writes happen on leaving the connect step, in this order. The targets are the
    // profiles checked in the pickers: E2 replaced the preselected E1.
    EXPECT_EQ(model_.calls, (Calls{"setReference safari", "setTargets E2,B1", "setChosenBrowsers edge,brave"}));
    EXPECT_EQ(title(), QStringLiteral("First sync"));
    // Before the coordinator reports anything, a target shows the comparing sentence.
    EXPECT_EQ(statusOf("E2"), QStringLiteral("Comparing with the reference…"));
    EXPECT_FALSE(barShows("continueButton"));
    EXPECT_TRUE(barShows("doneButton"));
    EXPECT_TRUE(view_->findChild<QWidget*>(QStringLiteral("trayNote"))->isVisibleTo(view_.get()));

    // The coordinator works through the targets; Edge's first sync waits and
    // is confirmed in place.
    ConfirmationRequest request;
    request.summary = {12, 0, 0, 0};
    model_.states["E2"].status = SyncCoordinator::Status::needsConfirmation(request);
    model_.states["B1"].status = SyncCoordinator::Status::synced({}, Date{});
    // The notification makes the view rebuild the per-target statuses. E2's needsConfirmation goes
    // through the factory and B1's synced becomes the shared sentence.
    model_.notify();
    settle();
    EXPECT_EQ(confirmations_.back(), "E2");
    EXPECT_EQ(statusOf("B1"),
              QStringLiteral("Equal to the reference. From now on, its changes arrive within seconds."));
    model_.calls.clear();
    click(find<QPushButton>(QStringLiteral("confirmButton"), &find(QStringLiteral("target-E2"))));
    // Confirming in place stores the profile's consent first and then asks for the sync.
    EXPECT_EQ(model_.calls, (Calls{"storeConsent E2", "requestSync confirmed by the user"}));
    EXPECT_EQ(model_.consents.at("E2").removalsUpTo, 0);

    model_.calls.clear();
    press("doneButton");
    // In the first run, Done marks setup finished and closes the window without calling the
    // dismiss callback.
    EXPECT_EQ(model_.calls, (Calls{"markSetupDone", "closeSetupWindow"}));
    EXPECT_EQ(dismissals_, 0);
}

TEST_F(SetupViewTest, BackFromTheFirstSyncReturnsToTheConnectStep) {
    // A stored reference and targets make open() start at the reference step rather than the
    // welcome.
    model_.safariValue = AppModel::SafariStatus::loaded({1, 1, 1});
    model_.connect("B1", "brave");
    model_.referenceValue = SyncReference::safari();
    model_.targetsValue = {"B1"};
    open();
    EXPECT_EQ(view_->state().step, Step::reference);
    press("continueButton");
    press("continueButton");
    ASSERT_EQ(view_->state().step, Step::connect);
    press("continueButton");
    ASSERT_EQ(view_->state().step, Step::firstSync);
    press("backButton");
    EXPECT_EQ(view_->state().step, Step::connect);
    // Going back keeps the target chosen on the connect step.
    EXPECT_TRUE(find<QRadioButton>(QStringLiteral("option-B1")).isChecked());
}

// In settings the welcome step is dropped, so there are four dots and the first step has no Back.
TEST_F(SetupViewTest, TheSettingsShowFourStepsWithoutTheWindowsExtras) {
    model_.referenceValue = SyncReference::profile("C1");
    model_.connect("C1", "chrome", "Main");
    model_.connect("C2", "chrome", "Side");
    model_.targetsValue = {"C2"};
    model_.twoWayValue = {"C2"};
    open(true);
    auto& dots = *view_->findChild<StepDots*>(QStringLiteral("stepDots"));
    EXPECT_EQ(dots.count(), 4);
    EXPECT_EQ(dots.current(), 0);
    EXPECT_FALSE(barShows("backButton"));
    EXPECT_TRUE(find<BrowserCard>(QStringLiteral("card-chrome")).isSelected());
    press("continueButton");
    // The reference's own browser is offered for another profile, in two-way.
    QWidget& chrome = find(QStringLiteral("row-chrome"));
    // Choosing Chrome as a target while a Chrome profile is the reference offers another Chrome
    // profile, and the stored two-way set checks the two-way toggle.
    EXPECT_EQ(find<ui::WrappingLabel>(QStringLiteral("note"), &chrome).text(), QStringLiteral("Another profile"));
    auto& twoWay = find<QAbstractButton>(QStringLiteral("twoWayButton"), &chrome);
    EXPECT_TRUE(twoWay.isChecked());
    EXPECT_EQ(twoWay.accessibleName(), QStringLiteral("Two-way sync"));
    press("continueButton");
    // Both pickers of one browser, the reference's profile left out of the second.
    EXPECT_EQ(find<QLabel>(QStringLiteral("pickerLabel"), &find(QStringLiteral("referencePicker"))).text(),
              QStringLiteral("Reference profile"));
    QWidget& target = find(QStringLiteral("targetPicker"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("pickerLabel"), &target).text(), QStringLiteral("Profile to keep equal"));
    // The target picker leaves out the profile that is already the reference.
    EXPECT_EQ(maybe(QStringLiteral("option-C1"), &target), nullptr);
    EXPECT_TRUE(find<QRadioButton>(QStringLiteral("option-C2"), &target).isChecked());
    press("continueButton");
    // Nothing changed: nothing written but the chosen browsers.
    EXPECT_EQ(model_.calls, (Calls{"setChosenBrowsers chrome"}));
    EXPECT_EQ(maybe(QStringLiteral("openAtLogin")), nullptr);
    EXPECT_FALSE(view_->findChild<QWidget*>(QStringLiteral("trayNote"))->isVisibleTo(view_.get()));
    press("doneButton");
    EXPECT_EQ(model_.calls.back(), "closeSetupWindow");
    // Done in settings calls the dismiss callback once and resets the view to its first step.
    EXPECT_EQ(dismissals_, 1);
    EXPECT_EQ(view_->state().step, Step::reference);
}

// Picking the target's profile as reference drops it from the target's options, but the stored
// choice stays until the user picks again.
TEST_F(SetupViewTest, ChoosingTheTargetsProfileAsReferenceLeavesTheTargetUnresolved) {
    model_.referenceValue = SyncReference::profile("C1");
    model_.connect("C1", "chrome");
    model_.connect("C2", "chrome");
    model_.targetsValue = {"C2"};
    open(true);
    press("continueButton");
    press("continueButton");
    ASSERT_TRUE(bar("continueButton").isEnabled());
    click(find<QRadioButton>(QStringLiteral("option-C2"), &find(QStringLiteral("referencePicker"))));
    // C2 leaves the target's options but stays its choice, which no longer resolves.
    EXPECT_EQ(view_->state().targetProfiles.at("chrome"), "C2");
    QWidget& target = find(QStringLiteral("targetPicker"));
    EXPECT_NE(maybe(QStringLiteral("option-C1"), &target), nullptr);
    EXPECT_FALSE(find<QRadioButton>(QStringLiteral("option-C1"), &target).isChecked());
    // A choice that matches no offered option leaves no radio checked and keeps Continue off.
    EXPECT_FALSE(bar("continueButton").isEnabled());
    click(find<QRadioButton>(QStringLiteral("option-C1"), &target));
    EXPECT_TRUE(bar("continueButton").isEnabled());
}

// Profiles come and go while the connect step is open, and the view rebuilds the picker from the
// model.
TEST_F(SetupViewTest, APickerOnScreenKeepsItsSelectionWhenAProfileDisconnects) {
    model_.referenceValue = SyncReference::safari();
    model_.safariValue = AppModel::SafariStatus::loaded({1, 1, 1});
    model_.connect("B1", "brave");
    model_.connect("B2", "brave");
    model_.targetsValue = {"B2"};
    open(true);
    press("continueButton");
    press("continueButton");
    EXPECT_TRUE(find<QRadioButton>(QStringLiteral("option-B2")).isChecked());
    model_.disconnect("B2");
    settle();
    // B2's disconnection does not move the selection to B1; the state keeps B2, which now resolves
    // to nothing.
    EXPECT_FALSE(find<QRadioButton>(QStringLiteral("option-B1")).isChecked());
    EXPECT_EQ(view_->state().targetProfiles.at("brave"), "B2");
    EXPECT_FALSE(bar("continueButton").isEnabled());
    // A new profile joins the options without taking the selection.
    model_.connect("B3", "brave");
    settle();
    // A newly connected profile is added unchecked because the stored choice still points to B2.
    EXPECT_FALSE(find<QRadioButton>(QStringLiteral("option-B3")).isChecked());
}

TEST_F(SetupViewTest, TheConnectStepCopiesAndOpensTheStoreLink) {
    model_.install({"edge", "opera"});
    model_.referenceValue = SyncReference::safari();
    model_.chosenBrowsersValue = std::vector<std::string>{"edge", "opera"};
    open(true);
    press("continueButton");
    press("continueButton");
    auto& copy = find<QPushButton>(QStringLiteral("copyLinkButton"));
    EXPECT_EQ(copy.text(), QStringLiteral("Copy Link"));
    // The button is clicked twice; each click copies again, and the recorded texts show both
    // copies.
    click(copy);
    click(find<QPushButton>(QStringLiteral("copyLinkButton")));
    EXPECT_EQ(find<QPushButton>(QStringLiteral("copyLinkButton")).text(), QStringLiteral("Copied"));
    ASSERT_EQ(environment_.clipboard.texts.size(), 2u);
    // The second copy is the store URL; the first is not checked.
    EXPECT_EQ(environment_.clipboard.texts[1], ui::storeURL().toString());
    EXPECT_TRUE(environment_.clipboard.texts[1].startsWith(QStringLiteral("https://")));

    QWidget& opera = find(QStringLiteral("section-opera"));
    auto& store = find<QPushButton>(QStringLiteral("openStoreButton"), &opera);
    // Opera's section names the browser it opens the store in and adds a hint about its extension
    // add-on.
    EXPECT_EQ(store.text(), QStringLiteral("Open the Chrome Web Store in Opera"));
    EXPECT_EQ(find<ui::WrappingLabel>(QStringLiteral("familyHint"), &opera).text(),
              QStringLiteral("Opera asks to add “Install Chrome Extensions” first: add it, then add Quendral."));
    click(store);
    ASSERT_EQ(environment_.workspace.opened.size(), 1u);
    // The environment is asked to open the store URL in Opera itself rather than in a default
    // browser.
    EXPECT_EQ(environment_.workspace.opened[0].browserID, "opera");
    EXPECT_EQ(environment_.workspace.opened[0].url, ui::storeURL());

    click(find<QPushButton>(QStringLiteral("openSettingsButton")));
    // The settings button is routed through the model, as this single recorded call shows.
    EXPECT_EQ(model_.calls, Calls{"openFullDiskAccessSettings"});
}

TEST_F(SetupViewTest, TheLoginToggleWritesOnlyWhenClicked) {
    model_.referenceValue = SyncReference::safari();
    model_.safariValue = AppModel::SafariStatus::loaded({1, 1, 1});
    model_.connect("B1", "brave");
    model_.targetsValue = {"B1"};
    open();
    // With a stored reference and targets, three presses go from reference through targets and
    // connect to the first sync.
    for (int i = 0; i < 3; ++i) press("continueButton");
    ASSERT_EQ(view_->state().step, Step::firstSync);
    model_.calls.clear();
    model_.notify();
    settle();
    // Rebuilding on a model notification must not write the login setting back.
    EXPECT_TRUE(model_.calls.empty());
    // The checkbox writes the model only when the user clicks it.
    click(find<QCheckBox>(QStringLiteral("openAtLogin")));
    EXPECT_EQ(model_.calls, Calls{"setOpensAtLogin true"});
    EXPECT_TRUE(find<QCheckBox>(QStringLiteral("openAtLogin")).isChecked());
}

TEST_F(SetupViewTest, WithOnlySafariTheDiagramHasNoRowsAndTheGridOneCard) {
    // With no other browsers installed, only Safari is offered.
    model_.install({});
    open();
    auto& diagram = find(QStringLiteral("syncDiagram"));
    // The diagram keeps a 140-pixel height even without browser rows.
    EXPECT_EQ(diagram.height(), 140);
    EXPECT_EQ(diagram.findChildren<QAbstractButton*>().size(), 0);
    press("continueButton");
    EXPECT_EQ(content().findChildren<BrowserCard*>().size(), 1);
    EXPECT_TRUE(find<BrowserCard>(QStringLiteral("card-safari")).isSelected());
}

TEST_F(SetupViewTest, WithNothingInstalledNoReferenceIsChosenAndContinueStaysOff) {
    model_.installed.clear();
    // Brave counts as installed here only through alsoInstalled, and no reference can be
    // preselected.
    model_.alsoInstalled = {"brave"};
    model_.chosenBrowsersValue = std::vector<std::string>{"brave"};
    open(true);
    ASSERT_FALSE(view_->state().reference.has_value());
    EXPECT_FALSE(bar("continueButton").isEnabled());
    // advance() is called directly to bypass the disabled button, yet the step still does not
    // move.
    view_->advance();
    view_->advance();
    settle();
    // Continue was disabled: the flow stays on the reference step.
    EXPECT_EQ(view_->state().step, Step::reference);
}

TEST_F(SetupViewTest, ReturnPressesTheStepsMainButton) {
    open();
    // Return triggers the step's main button, so on the welcome it moves to the reference step.
    QTest::keyClick(view_.get(), Qt::Key_Return);
    settle();
    EXPECT_EQ(view_->state().step, Step::reference);
}

// ---- What the first sync step shows ------------------------------------------------------------

struct StatusCase {
    // Used as the suffix of each generated test name.
    const char* name;
    SyncCoordinator::Status status;
    // The exact kind, symbol and text expected for the status.
    SetupView::TargetStatus shown;
};

class TargetStatusTest : public ::testing::TestWithParam<StatusCase> {
protected:
    // Kept alive for each parameterised case, as in the widget fixture.
    testing::WidgetApplicationReady application_;
};

TEST_P(TargetStatusTest, EachStatusShowsItsSentence) {
    // targetStatus is static, so no view is built; the whole TargetStatus is compared with ==.
    EXPECT_EQ(SetupView::targetStatus(GetParam().status), GetParam().shown);
}

using Shown = SetupView::TargetStatus;
using Status = SyncCoordinator::Status;
// Shared by upToDate and synced, which show the same sentence with a checkmark.
const QString equal = QStringLiteral("Equal to the reference. From now on, its changes arrive within seconds.");

// The last argument names each case after its name field, giving e.g.
// Statuses/TargetStatusTest.EachStatusShowsItsSentence/failed.
INSTANTIATE_TEST_SUITE_P(
    Statuses, TargetStatusTest,
    ::testing::Values(
        StatusCase{"needsConfirmation", Status::needsConfirmation({}), {Shown::Kind::confirmation, {}, {}}},
        StatusCase{
            "waiting", Status::waiting(), {Shown::Kind::text, {}, QStringLiteral("Comparing with the reference…")}},
        StatusCase{
            "syncing", Status::syncing(), {Shown::Kind::text, {}, QStringLiteral("Comparing with the reference…")}},
        StatusCase{
            "upToDate", Status::upToDate(Date{}), {Shown::Kind::symbolText, ui::Symbol::checkmarkCircleFill, equal}},
        StatusCase{"synced",
                   Status::synced({1, 2, 3, 4}, Date{}),
                   {Shown::Kind::symbolText, ui::Symbol::checkmarkCircleFill, equal}},
        StatusCase{"offline",
                   Status::offline(),
                   {Shown::Kind::text, {}, QStringLiteral("Not connected: open the browser with this profile.")}},
        StatusCase{"failed",
                   Status::failed("<b>Broken</b> & gone"),
                   {Shown::Kind::text, {}, QStringLiteral("<b>Broken</b> & gone")}},
        StatusCase{"extensionOutdated",
                   Status::extensionOutdated("0.5.1"),
                   {Shown::Kind::text,
                    {},
                    QStringLiteral("The Quendral extension in this profile is version 0.5.1: reload it from the "
                                   "browser's Extensions page to update it")}},
        StatusCase{"standby",
                   Status::standby("Studio"),
                   {Shown::Kind::text, {}, QStringLiteral("Another computer writes these bookmarks: Studio")}}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

// referenceLine returns nothing when there is nothing to warn about. Otherwise it pairs a symbol
// with a sentence, and a failure's message is passed through as the sentence.
TEST(ReferenceLineTest, OnlyAReferenceThatCannotBeReadHasALine) {
    using Reference = SyncCoordinator::ReferenceStatus;
    EXPECT_FALSE(SetupView::referenceLine(Reference::notChosen()).has_value());
    EXPECT_FALSE(SetupView::referenceLine(Reference::ready()).has_value());
    EXPECT_EQ(SetupView::referenceLine(Reference::needsSafari()),
              (SetupView::ReferenceLine{ui::Symbol::lock, QStringLiteral("Waiting for Safari's bookmarks")}));
    EXPECT_EQ(SetupView::referenceLine(Reference::offline()),
              (SetupView::ReferenceLine{
                  ui::Symbol::moonZzz,
                  QStringLiteral("The reference profile isn't connected: open its browser with that profile")}));
    EXPECT_EQ(SetupView::referenceLine(Reference::failed("No bar")),
              (SetupView::ReferenceLine{ui::Symbol::exclamationmarkTriangle, QStringLiteral("No bar")}));
}

// Checks the reference warning line on the first sync step and the label of a profile connected
// without a name.
TEST_F(SetupViewTest, TheFirstSyncStepShowsTheReferenceLineAndUnnamedProfiles) {
    model_.referenceValue = SyncReference::safari();
    model_.referenceStatusValue = SyncCoordinator::ReferenceStatus::needsSafari();
    model_.safariValue = AppModel::SafariStatus::loaded({1, 1, 1});
    model_.connect("0000abcd", "chrome");
    model_.targetsValue = {"0000abcd"};
    open();
    for (int i = 0; i < 3; ++i) press("continueButton");
    EXPECT_EQ(find<ui::SymbolLabel>(QStringLiteral("referenceLine")).text(),
              QStringLiteral("Waiting for Safari's bookmarks"));
    // A profile connected without a name is labelled from its ID: "0000abcd" shows as "Profile
    // …abcd".
    EXPECT_EQ(find<ui::WrappingLabel>(QStringLiteral("profileLabel")).text(), QStringLiteral("Profile …abcd"));
    EXPECT_EQ(statusOf("0000abcd"), QStringLiteral("Comparing with the reference…"));
}

}  // namespace
}  // namespace quendral
