/*
 * Tests for SetupState, the state behind the setup steps, over a fake setup model that logs each
 * call it receives as one string in calls. Tests compare those logs exactly, so they check both
 * what advance and finish write to the model and in what order. load() reads the saved reference,
 * targets, two-way flags and chosen browsers. The toggles and selectReference then change the
 * state in memory, and only advance from the connect step and finish call the model. The fixture
 * installs chrome, brave, edge and vivaldi in that order, and the candidate rows follow that
 * order.
 */
#include "app/setup/setup_state.h"

#include <gtest/gtest.h>

#include "tests/support/setup/fake_setup_model.h"
#include "tests/support/ui/widget_application.h"

namespace quendral {
namespace {

using Step = SetupState::Step;
using Calls = std::vector<std::string>;
using Look = ui::TwoWayIcon::Look;

// Dereferences the catalogue lookup, so callers pass only ids the catalogue has.
BrowserApp app(const std::string& id) {
    return BrowserApp::of(*Browser::withID(id));
}

// Keeps the order of the apps, so tests can compare the order of choosing.
std::vector<std::string> ids(const std::vector<BrowserApp>& apps) {
    std::vector<std::string> result;
    for (const BrowserApp& entry : apps) result.push_back(entry.id);
    return result;
}

class SetupStateTest : public ::testing::Test {
protected:
    testing::WidgetApplicationReady application_;
    testing::FakeSetupModel model_;

    // This installed order fixes the row indices used below: chrome 0, brave 1, edge 2, vivaldi 3.
    void SetUp() override { model_.install({"chrome", "brave", "edge", "vivaldi"}); }

    // inSettings selects the settings version of the steps; the state is returned after load() has
    // read the fake model.
    SetupState loaded(bool inSettings = false) {
        SetupState state(model_, inSettings);
        state.load();
        return state;
    }
};

// ---- Loading --------------------------------------------------------------------

TEST_F(SetupStateTest, AFirstRunStaysOnTheWelcomeWithSafariChosenAndNothingElse) {
    // A first run starts on the welcome step with Safari preselected, no targets and no reference
    // profile, and shows five steps.
    SetupState state = loaded();
    EXPECT_EQ(state.step, Step::welcome);
    EXPECT_EQ(state.reference, BrowserApp::safari());
    EXPECT_TRUE(state.targets.empty());
    EXPECT_FALSE(state.referenceProfile.has_value());
    EXPECT_EQ(state.visibleSteps().size(), 5u);
    EXPECT_TRUE(state.isFirstVisibleStep());
}

TEST_F(SetupStateTest, NothingInstalledLeavesTheReferenceUnchosen) {
    // With an empty installed list, load leaves the reference unset.
    model_.installed.clear();
    EXPECT_FALSE(loaded().reference.has_value());
}

TEST_F(SetupStateTest, TheSettingsStartAtTheReferenceWithFourSteps) {
    // In the settings the welcome step is gone, so the reference step comes first of the four.
    SetupState state = loaded(true);
    EXPECT_EQ(state.step, Step::reference);
    EXPECT_EQ(state.visibleSteps(),
              (std::vector<Step>{Step::reference, Step::targets, Step::connect, Step::firstSync}));
    EXPECT_TRUE(state.isFirstVisibleStep());
}

TEST_F(SetupStateTest, ASavedSetupIsLoadedWithTheTargetBrowsersFirst) {
    // Traced below: the targets V1, B1, B2 and X1 give vivaldi, brave and chrome (X1's unknown
    // browser counts as chrome), in target order. The chosen list then adds only edge: arc isn't
    // installed, missing isn't in the catalogue, and brave is already present. The first profile
    // per browser goes to targetProfiles, the second brave profile B2 goes to otherTargets, and
    // the two-way ids B1 and X1 become brave and chrome.
    model_.referenceValue = SyncReference::profile("R1");
    model_.knownBrowsers = {{"R1", "chrome"}, {"B1", "brave"}, {"B2", "brave"}, {"V1", "vivaldi"}, {"X1", "nope"}};
    model_.targetsValue = {"V1", "B1", "B2", "X1"};
    model_.twoWayValue = {"B1", "X1"};
    // "arc" is not installed, "missing" not in the catalogue; "brave" comes once.
    model_.chosenBrowsersValue = std::vector<std::string>{"edge", "arc", "missing", "brave"};
    SetupState state = loaded();

    // A saved setup reopens at the reference step instead of the welcome.
    EXPECT_EQ(state.step, Step::reference);
    EXPECT_EQ(state.reference, app("chrome"));
    EXPECT_EQ(state.referenceProfile, "R1");
    // The profile of an unknown browser counts as Chrome's.
    EXPECT_EQ(ids(state.targets), (std::vector<std::string>{"vivaldi", "brave", "chrome", "edge"}));
    EXPECT_EQ(state.targetProfiles,
              (std::map<std::string, std::string>{{"vivaldi", "V1"}, {"brave", "B1"}, {"chrome", "X1"}}));
    EXPECT_EQ(state.otherTargets, std::vector<std::string>{"B2"});
    EXPECT_EQ(state.twoWayBrowsers, (std::set<std::string>{"brave", "chrome"}));
    // The loaded copies keep what was read, for comparison when the setup is committed.
    EXPECT_EQ(state.loadedProfiles, state.targetProfiles);
    EXPECT_EQ(state.loadedTwoWay, state.twoWayBrowsers);
}

TEST_F(SetupStateTest, ATargetOfABrowserNoLongerInstalledStaysAChosenBrowser) {
    model_.referenceValue = SyncReference::safari();
    model_.knownBrowsers = {{"A1", "arc"}};
    model_.targetsValue = {"A1"};
    // Unlike arc in the chosen list above, arc here has a saved target A1, so it stays chosen
    // although it isn't installed; chrome follows from the chosen list.
    model_.chosenBrowsersValue = std::vector<std::string>{"arc", "chrome"};
    SetupState state = loaded();
    EXPECT_EQ(state.reference, BrowserApp::safari());
    EXPECT_EQ(ids(state.targets), (std::vector<std::string>{"arc", "chrome"}));
}

// ---- Continue -------------------------------------------------------------------

struct ContinueCase {
    const char* name;
    Step step;
    std::function<void(testing::FakeSetupModel&, SetupState&)> arrange;
    bool enabled;
};

class SetupStateContinueTest : public SetupStateTest, public ::testing::WithParamInterface<ContinueCase> {};

TEST_P(SetupStateContinueTest, ContinueIsEnabledByTheStepsRule) {
    SetupState state = loaded();
    state.step = GetParam().step;
    GetParam().arrange(model_, state);
    EXPECT_EQ(state.canContinue(), GetParam().enabled);
}

// Reports Safari's bookmarks as readable; connect cases with the default Safari reference need
// this to continue.
void safariLoaded(testing::FakeSetupModel& model) {
    model.safariValue = AppModel::SafariStatus::loaded({10, 2, 1});
}

// Connect cases: continuing needs a readable Safari reference, a connected profile for every
// chosen browser, and a target profile different from the reference profile. A second profile of
// the reference browser is accepted.
INSTANTIATE_TEST_SUITE_P(Steps, SetupStateContinueTest,
                         ::testing::Values(ContinueCase{"welcome", Step::welcome, [](auto&, auto&) {}, true},
                                           ContinueCase{"referenceChosen", Step::reference, [](auto&, auto&) {}, true},
                                           ContinueCase{"noReference", Step::reference,
                                                        [](auto&, SetupState& s) { s.reference.reset(); }, false},
                                           ContinueCase{"noTargets", Step::targets, [](auto&, auto&) {}, false},
                                           ContinueCase{"oneTarget", Step::targets,
                                                        [](auto&, SetupState& s) { s.toggle(app("brave")); }, true},
                                           ContinueCase{"safariUnreadable", Step::connect,
                                                        [](testing::FakeSetupModel& m, SetupState& s) {
                                                            m.connect("B1", "brave");
                                                            s.toggle(app("brave"));
                                                            s.targetProfiles["brave"] = "B1";
                                                        },
                                                        false},
                                           ContinueCase{"everythingResolves", Step::connect,
                                                        [](testing::FakeSetupModel& m, SetupState& s) {
                                                            safariLoaded(m);
                                                            m.connect("B1", "brave");
                                                            s.toggle(app("brave"));
                                                            s.targetProfiles["brave"] = "B1";
                                                        },
                                                        true},
                                           ContinueCase{"aTargetBrowserWithoutItsProfile", Step::connect,
                                                        [](testing::FakeSetupModel& m, SetupState& s) {
                                                            safariLoaded(m);
                                                            m.connect("B1", "brave");
                                                            s.toggle(app("brave"));
                                                            s.toggle(app("edge"));
                                                            s.targetProfiles["brave"] = "B1";
                                                        },
                                                        false},
                                           ContinueCase{"aDisconnectedProfile", Step::connect,
                                                        [](testing::FakeSetupModel& m, SetupState& s) {
                                                            safariLoaded(m);
                                                            s.toggle(app("brave"));
                                                            s.targetProfiles["brave"] = "B1";
                                                        },
                                                        false},
                                           ContinueCase{"theReferenceProfileAsTarget", Step::connect,
                                                        [](testing::FakeSetupModel& m, SetupState& s) {
                                                            m.connect("C1", "chrome");
                                                            s.selectReference(app("chrome"));
                                                            s.referenceProfile = "C1";
                                                            s.toggle(app("chrome"));
                                                            s.targetProfiles["chrome"] = "C1";
                                                        },
                                                        false},
                                           ContinueCase{"twoProfilesOfTheReferenceBrowser", Step::connect,
                                                        [](testing::FakeSetupModel& m, SetupState& s) {
                                                            m.connect("C1", "chrome");
                                                            m.connect("C2", "chrome");
                                                            s.selectReference(app("chrome"));
                                                            s.referenceProfile = "C1";
                                                            s.toggle(app("chrome"));
                                                            s.targetProfiles["chrome"] = "C2";
                                                        },
                                                        true},
                                           ContinueCase{"firstSync", Step::firstSync, [](auto&, auto&) {}, true}),
                         [](const ::testing::TestParamInfo<ContinueCase>& info) {
                             // Each case's name becomes its test name.
                             return std::string(info.param.name);
                         });

// ---- The commit -----------------------------------------------------------------

TEST_F(SetupStateTest, LeavingTheConnectStepCommitsInOrderThenChangedTwoWayFlagsOnly) {
    // Reference C1 with targets B1, V1 and E1, of which B1 and E1 are two-way; V2 is connected but
    // not yet used.
    model_.referenceValue = SyncReference::profile("C1");
    model_.knownBrowsers = {{"C1", "chrome"}, {"B1", "brave"}, {"V1", "vivaldi"}, {"E1", "edge"}};
    model_.targetsValue = {"B1", "V1", "E1"};
    model_.twoWayValue = {"B1", "E1"};
    model_.chosenBrowsersValue = std::vector<std::string>{"brave", "vivaldi", "edge"};
    for (auto [id, browser] :
         {std::pair{"C1", "chrome"}, {"B1", "brave"}, {"V1", "vivaldi"}, {"V2", "vivaldi"}, {"E1", "edge"}}) {
        model_.connect(id, browser);
    }
    // Cleared after the connects, so only calls made by advance are compared.
    model_.calls.clear();
    SetupState state = loaded();
    state.step = Step::connect;
    // Brave keeps its profile and flag; Vivaldi turns two-way on; Edge turns it off.
    state.twoWayBrowsers = {"brave", "vivaldi"};
    ASSERT_TRUE(state.canContinue());
    state.advance(model_);
    EXPECT_EQ(state.step, Step::firstSync);
    // Equal reference and targets: the coordinator's setters change nothing.
    EXPECT_EQ(model_.calls, (Calls{"setChosenBrowsers brave,vivaldi,edge", "setTwoWay on V1", "setTwoWay off E1"}));

    model_.calls.clear();
    state.step = Step::connect;
    // Only the profile changes; the loaded flags are not read again, so E1 is turned off once more
    // and V2, as a new profile, is turned on.
    state.targetProfiles["vivaldi"] = "V2";
    state.advance(model_);
    // Another profile: its flag is set even though the choice stayed the same.
    EXPECT_EQ(model_.calls, (Calls{"setTargets B1,V2,E1", "setChosenBrowsers brave,vivaldi,edge", "setTwoWay on V2",
                                   "setTwoWay off E1"}));
}

TEST_F(SetupStateTest, AFirstRunCommitsReferenceTargetsAndBrowsers) {
    safariLoaded(model_);
    model_.connect("B1", "brave");
    model_.connect("E1", "edge");
    SetupState state = loaded();
    // The first advance leaves the welcome step and the second leaves the reference step with
    // Safari; neither calls the model.
    state.advance(model_);  // Start
    state.advance(model_);  // Safari
    // Edge is chosen before brave, which gives the target order E1, B1 in the commit.
    state.toggle(app("edge"));
    state.toggleTwoWay(app("brave"));  // unavailable with Safari: nothing
    state.toggle(app("brave"));
    state.advance(model_);
    EXPECT_EQ(state.step, Step::connect);
    // Leaving the targets step commits nothing; only leaving the connect step does.
    EXPECT_TRUE(model_.calls.empty());
    state.targetProfiles = {{"edge", "E1"}, {"brave", "B1"}};
    state.twoWayBrowsers = {"brave"};
    state.advance(model_);
    // Although brave was placed in twoWayBrowsers directly, no setTwoWay call appears with the
    // Safari reference.
    EXPECT_EQ(model_.calls, (Calls{"setReference safari", "setTargets E1,B1", "setChosenBrowsers edge,brave"}));
}

TEST_F(SetupStateTest, TheSecondProfileOfABrowserStaysATargetWhileItsBrowserIsChosen) {
    model_.referenceValue = SyncReference::safari();
    safariLoaded(model_);
    model_.knownBrowsers = {{"B1", "brave"}, {"B2", "brave"}, {"E1", "edge"}, {"E2", "edge"}};
    model_.targetsValue = {"B1", "B2", "E1", "E2"};
    model_.connect("B1", "brave");
    model_.connect("E1", "edge");
    SetupState state = loaded();
    // B2 and E2 are second profiles of chosen browsers and are kept aside in otherTargets.
    EXPECT_EQ(state.otherTargets, (std::vector<std::string>{"B2", "E2"}));
    state.toggle(app("edge"));  // Edge is no longer chosen
    state.step = Step::connect;
    state.advance(model_);
    // Unchoosing edge drops both E1 and E2, while B2 stays because brave is still chosen.
    EXPECT_EQ(model_.calls, (Calls{"setTargets B1,B2", "setChosenBrowsers brave"}));
}

TEST_F(SetupStateTest, TheNewReferenceProfileIsNotKeptAsAnotherTarget) {
    model_.referenceValue = SyncReference::safari();
    model_.knownBrowsers = {{"C1", "chrome"}, {"C2", "chrome"}, {"C3", "chrome"}};
    model_.targetsValue = {"C1", "C2"};
    model_.connect("C2", "chrome");
    model_.connect("C3", "chrome");
    SetupState state = loaded();
    state.selectReference(app("chrome"));
    state.referenceProfile = "C2";
    state.targetProfiles["chrome"] = "C3";
    state.step = Step::connect;
    state.advance(model_);
    // C2 becomes the reference and is dropped from the kept targets, and chrome's target becomes
    // C3, so only C3 is written.
    EXPECT_EQ(model_.calls[0], "setReference profile:C2");
    EXPECT_EQ(model_.calls[1], "setTargets C3");
}

TEST_F(SetupStateTest, BackReturnsWithoutUndoingAndContinueCommitsAgain) {
    safariLoaded(model_);
    model_.connect("B1", "brave");
    SetupState state = loaded();
    state.step = Step::connect;
    state.toggle(app("brave"));
    state.targetProfiles["brave"] = "B1";
    state.advance(model_);
    ASSERT_EQ(model_.calls, (Calls{"setReference safari", "setTargets B1", "setChosenBrowsers brave"}));
    // back() from firstSync returns to connect without calls; toggling brave off and on again
    // restores the same choice.
    state.back();
    EXPECT_EQ(state.step, Step::connect);
    state.toggle(app("brave"));
    state.toggle(app("brave"));
    state.advance(model_);
    // Only the chosen browsers are stored again; the coordinator has the rest.
    EXPECT_EQ(model_.calls.size(), 4u);
    EXPECT_EQ(model_.calls.back(), "setChosenBrowsers brave");
    // A further advance leaves the step at firstSync.
    state.advance(model_);
    EXPECT_EQ(state.step, Step::firstSync);
}

TEST_F(SetupStateTest, ContinueWithoutAResolvedReferenceOnlyMovesOn) {
    // Safari is the reference, but the fake hasn't reported it loaded, so the reference doesn't
    // resolve and leaving connect writes nothing.
    SetupState state = loaded();
    state.step = Step::connect;
    state.advance(model_);
    EXPECT_EQ(state.step, Step::firstSync);
    EXPECT_TRUE(model_.calls.empty());
}

TEST_F(SetupStateTest, DoneMarksTheSetupDoneAndInTheSettingsReloadsAndDismisses) {
    SetupState window = loaded();
    window.step = Step::firstSync;
    int dismissed = 0;
    // Outside the settings, finishing marks setup done and closes the window, and doesn't call
    // dismiss.
    window.finish(model_, [&] { ++dismissed; });
    EXPECT_EQ(model_.calls, (Calls{"markSetupDone", "closeSetupWindow"}));
    EXPECT_EQ(dismissed, 0);

    model_.calls.clear();
    model_.referenceValue = SyncReference::safari();
    SetupState settings = loaded(true);
    settings.step = Step::firstSync;
    // In the settings, the same two calls are made, dismiss runs once, and the state reloads: back
    // at the reference step with the model's Safari reference although the local one was cleared.
    settings.reference.reset();
    settings.finish(model_, [&] { ++dismissed; });
    EXPECT_EQ(model_.calls, (Calls{"markSetupDone", "closeSetupWindow"}));
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(settings.step, Step::reference);
    EXPECT_EQ(settings.reference, BrowserApp::safari());
}

// ---- Profiles -------------------------------------------------------------------

TEST_F(SetupStateTest, ProfileLabelsNameTheProfileAndItsCountOnceReported) {
    // A reported name and count give "Work · 42 bookmarks". Without a name the label is "Profile
    // …" with the last four characters, or the whole id when it is shorter, as with "xyz". A
    // stored name for an unconnected profile is shown alone, and an unknown browser id maps to
    // chrome.
    model_.connect("abcdef12", "chrome", "Work", 42);
    model_.connect("xyz", "chrome");
    model_.knownNames["gone9876"] = "Home";
    SetupState state = loaded();
    EXPECT_EQ(state.profileLabel("abcdef12"), QStringLiteral("Work · 42 bookmarks"));
    EXPECT_EQ(state.profileLabel("xyz"), QStringLiteral("Profile …xyz"));
    EXPECT_EQ(state.profileLabel("12345678"), QStringLiteral("Profile …5678"));
    EXPECT_EQ(state.profileLabel("gone9876"), QStringLiteral("Home"));
    EXPECT_EQ(state.browserApp("unknown"), app("chrome"));
}

TEST_F(SetupStateTest, ASafariReferenceLetsALeftoverReferenceProfileBeATarget) {
    safariLoaded(model_);
    model_.connect("C1", "chrome");
    SetupState state = loaded();
    state.referenceProfile = "C1";
    state.toggle(app("chrome"));
    state.targetProfiles["chrome"] = "C1";
    // With Safari as reference, the leftover reference profile C1 may be a target.
    EXPECT_EQ(state.resolvedTargets(), std::vector<std::string>{"C1"});
    // Choosing chrome as reference makes C1 the reference profile, so it drops out of the resolved
    // targets.
    state.selectReference(app("chrome"));
    EXPECT_TRUE(state.resolvedTargets().empty());
    EXPECT_EQ(state.resolvedReference(), SyncReference::profile("C1"));
}

// ---- Reference and targets steps --------------------------------------------------

TEST_F(SetupStateTest, ChoosingSafariAsReferenceTakesOnlySafariOutOfTheTargets) {
    SetupState state = loaded();
    state.targets = {app("brave"), BrowserApp::safari(), app("chrome")};
    state.referenceProfile = "C1";
    // Choosing chrome keeps all three targets, chrome included, because another chrome profile can
    // be a target.
    state.selectReference(app("chrome"));
    EXPECT_EQ(state.targets.size(), 3u);
    state.selectReference(BrowserApp::safari());
    // Choosing Safari removes only Safari from the targets and keeps the earlier reference
    // profile.
    EXPECT_EQ(ids(state.targets), (std::vector<std::string>{"brave", "chrome"}));
    EXPECT_EQ(state.referenceProfile, "C1");
}

TEST_F(SetupStateTest, TargetsKeepTheOrderOfChoosingWhileTheRowsKeepTheInstalledOrder) {
    SetupState state = loaded();
    state.selectReference(app("chrome"));
    state.toggle(app("vivaldi"));
    state.toggle(app("brave"));
    state.toggle(app("edge"));
    EXPECT_EQ(ids(state.targets), (std::vector<std::string>{"vivaldi", "brave", "edge"}));
    // Rows follow the installed order, and the reference's own browser is offered with the note
    // "Another profile".
    std::vector<SyncDiagram::Candidate> rows = state.candidates(app("chrome"));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].app, app("chrome"));
    EXPECT_EQ(rows[0].note, QStringLiteral("Another profile"));
    EXPECT_FALSE(rows[0].isSelected);
    EXPECT_EQ(rows[1].app, app("brave"));
    EXPECT_TRUE(rows[1].isSelected);
    EXPECT_FALSE(rows[1].note.has_value());
    EXPECT_EQ(rows[1].twoWay, Look::off);
}

TEST_F(SetupStateTest, TwoWayChoosesTheBrowserAndUnchoosingForgetsIt) {
    SetupState state = loaded();
    state.selectReference(app("chrome"));
    // Two-way on an unchosen browser also chooses it; edge is row 2 in the installed order.
    state.toggleTwoWay(app("edge"));
    EXPECT_EQ(ids(state.targets), std::vector<std::string>{"edge"});
    EXPECT_EQ(state.candidates(app("chrome"))[2].twoWay, Look::on);
    // Turning two-way off keeps edge chosen, and turning it on again then unchoosing edge forgets
    // the flag.
    state.toggleTwoWay(app("edge"));
    EXPECT_EQ(ids(state.targets), std::vector<std::string>{"edge"});
    EXPECT_TRUE(state.twoWayBrowsers.empty());
    state.toggleTwoWay(app("edge"));
    state.toggle(app("edge"));
    state.toggle(app("edge"));
    EXPECT_EQ(state.candidates(app("chrome"))[2].twoWay, Look::off);

    // With Safari as reference, two-way does nothing and shows as unavailable on every row.
    state.selectReference(BrowserApp::safari());
    state.toggleTwoWay(app("brave"));
    EXPECT_EQ(ids(state.targets), std::vector<std::string>{"edge"});
    for (const SyncDiagram::Candidate& row : state.candidates(BrowserApp::safari())) {
        EXPECT_EQ(row.twoWay, Look::unavailable);
    }
}

// ---- The connect step -------------------------------------------------------------

TEST_F(SetupStateTest, TheReferenceBrowserIsListedFirstAndOnce) {
    SetupState state = loaded();
    state.toggle(app("brave"));
    state.toggle(app("chrome"));
    // With Safari as reference, the connect list is the targets in the order chosen.
    EXPECT_EQ(ids(state.connectBrowsers()), (std::vector<std::string>{"brave", "chrome"}));
    state.selectReference(app("chrome"));
    // Once chrome is the reference it moves to the front and isn't listed a second time.
    EXPECT_EQ(ids(state.connectBrowsers()), (std::vector<std::string>{"chrome", "brave"}));
}

TEST_F(SetupStateTest, WithoutAReferenceOnlyTheTargetBrowsersAreListedAndNothingResolves) {
    SetupState state = loaded();
    state.reference.reset();
    state.toggle(app("edge"));
    EXPECT_EQ(ids(state.connectBrowsers()), std::vector<std::string>{"edge"});
    EXPECT_FALSE(state.resolvedReference().has_value());
    // Without a reference, two-way doesn't choose brave.
    state.toggleTwoWay(app("brave"));
    EXPECT_EQ(ids(state.targets), std::vector<std::string>{"edge"});
}

TEST_F(SetupStateTest, ProfileChoicesByWhatIsConnected) {
    SetupState state = loaded();
    state.selectReference(app("chrome"));
    state.toggle(app("chrome"));
    state.toggle(app("edge"));
    state.toggle(app("brave"));

    // Edge has no connected profile, so it waits and shows its store hint; brave waits without a
    // hint.
    SetupState::ProfileChoice edge = state.profileChoice(app("edge"));
    EXPECT_TRUE(edge.waiting);
    EXPECT_EQ(edge.familyHint,
              QStringLiteral("Edge asks to allow extensions from other stores: allow it, then add Quendral."));
    EXPECT_FALSE(state.profileChoice(app("brave")).familyHint.has_value());

    model_.connect("C1", "chrome");
    state.referenceProfile = "C1";
    // With only C1 connected, chrome offers the reference picker but no target picker, and instead
    // explains how to add another profile.
    SetupState::ProfileChoice chrome = state.profileChoice(app("chrome"));
    EXPECT_FALSE(chrome.waiting);
    ASSERT_TRUE(chrome.referencePicker.has_value());
    EXPECT_EQ(chrome.referencePicker->label, QStringLiteral("Reference profile"));
    EXPECT_FALSE(chrome.targetPicker.has_value());
    EXPECT_EQ(chrome.noCandidateText,
              QStringLiteral("Add the extension to another profile of Google Chrome to keep it equal to this one."));

    // Connecting C2 adds a target picker that offers only C2, with the reference profile excluded.
    model_.connect("C2", "chrome");
    chrome = state.profileChoice(app("chrome"));
    ASSERT_TRUE(chrome.targetPicker.has_value());
    EXPECT_EQ(chrome.targetPicker->label, QStringLiteral("Profile to keep equal"));
    EXPECT_EQ(chrome.targetPicker->options, std::vector<std::string>{"C2"});

    model_.connect("B1", "brave");
    // A plain target browser gets a "Profile" picker and no reference picker.
    SetupState::ProfileChoice brave = state.profileChoice(app("brave"));
    ASSERT_TRUE(brave.targetPicker.has_value());
    EXPECT_EQ(brave.targetPicker->label, QStringLiteral("Profile"));
    EXPECT_FALSE(brave.referencePicker.has_value());
}

TEST_F(SetupStateTest, OfferedProfilesKeepAnOfferedSelectionElseTakeTheFirst) {
    std::optional<std::string> selection = "B";
    // A selection that is offered is kept; one that isn't offered, or none at all, becomes the
    // first offered profile; an empty offer clears the selection.
    SetupState::selectOfferedProfile(selection, {"A", "B"});
    EXPECT_EQ(selection, "B");
    selection = "C";
    SetupState::selectOfferedProfile(selection, {"A", "B"});
    EXPECT_EQ(selection, "A");
    selection.reset();
    SetupState::selectOfferedProfile(selection, {"A"});
    EXPECT_EQ(selection, "A");
    SetupState::selectOfferedProfile(selection, {});
    EXPECT_FALSE(selection.has_value());
}

}  // namespace
}  // namespace quendral
