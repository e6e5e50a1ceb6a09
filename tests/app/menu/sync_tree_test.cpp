/*
 * Checks SyncTree and the content built from the menu model for the reference card and the target
 * rows. The tests cover which rows appear and in what order, row ids, profile labels, titles and
 * details, the branch each target gets, and the notices. They also cover the actions that write
 * targets, two-way flags and consents. Every test configures a FakeMenuModel, calls a free or
 * static function with it, and compares the returned values or the call strings the model records.
 * Row cases are parameterised through RowsCase so each shows as its own named test.
 */
#include "app/menu/sync_tree.h"

#include <gtest/gtest.h>

#include "app/menu/reference_card_content.h"
#include "app/menu/target_row_content.h"
#include "tests/support/menu/fake_menu_model.h"

namespace quendral {
namespace {

using Branch = SyncTreeBranch;
using Row = SyncTree::Row;
using Status = SyncCoordinator::Status;
using Calls = std::vector<std::string>;

// Wraps the browser with this id; the result of withID is dereferenced without a check, so the id
// must be known.
BrowserApp app(const char* id) {
    return BrowserApp::of(*Browser::withID(id));
}

// The installed browsers of most cases: Safari (found by the platform),
// Chrome, Brave and Edge.
void installUsual(testing::FakeMenuModel& model) {
    model.installedValue = {BrowserApp::safari(), app("chrome"), app("brave"), app("edge")};
}

// Collects row ids: a target or profile row gives its profile id, a browser row gives browser
// followed by the browser id.
std::vector<std::string> ids(const std::vector<Row>& rows) {
    std::vector<std::string> result;
    for (const Row& row : rows) result.push_back(row.id());
    return result;
}

struct RowsCase {
    const char* name;
    // Runs after installUsual, so a case changes only what it names before the rows are read.
    std::function<void(testing::FakeMenuModel&)> given;
    std::vector<std::string> rows;
};

class SyncTreeRowsTest : public ::testing::TestWithParam<RowsCase> {};

// Each case starts from the four installed browsers and then applies its own given.
TEST_P(SyncTreeRowsTest, RowsStandInTheirOrder) {
    testing::FakeMenuModel model;
    installUsual(model);
    GetParam().given(model);
    EXPECT_EQ(ids(SyncTree::rows(model)), GetParam().rows);
}

// As the cases show, targets come first in the user's order. Connected profiles of the counted
// browsers follow, except the reference, then a row for each counted browser that no profile
// already uses, never Safari. Without a reference only targets show. An explicitly empty choice
// hides every candidate. With no choice, every browser counts when there are no targets, and only
// the targets' browsers when there are.
const std::vector<RowsCase> rowsCases = {
    {"NoReferenceShowsOnlyTheTargets",
     [](auto& model) {
         model.referenceValue.reset();
         model.targetsValue = {"T2", "T1"};
         // Without a reference the connected P1 gets no row, only the targets do.
         model.connect("P1", "chrome", "Home");
     },
     {"T2", "T1"}},
    {"NoReferenceAndNoTargetsShowsNothing",
     [](auto& model) { model.connect("P1", "chrome", "Home"); },
     {}},
    {"AnEmptyChoiceOfBrowsersHidesEveryCandidate",
     [](auto& model) {
         model.referenceValue = SyncReference::safari();
         // An empty list is a choice, unlike the unset optional of other cases, and leaves only
         // the target.
         model.chosenBrowsersValue = std::vector<std::string>{};
         model.targetsValue = {"T1"};
         model.connect("P1", "chrome", "Home");
     },
     {"T1"}},
    {"NoChoiceAndNoTargetsOffersEveryProfileAndBrowserButSafari",
     [](auto& model) {
         model.referenceValue = SyncReference::safari();
         // With no choice and no targets every installed browser but Safari is offered, and chrome
         // gets no row of its own because P1 uses it.
         model.connect("P1", "chrome", "Home");
     },
     {"P1", "browser brave", "browser edge"}},
    {"NoChoiceWithTargetsOffersOnlyTheTargetsBrowsers",
     [](auto& model) {
         model.referenceValue = SyncReference::safari();
         model.targetsValue = {"T1"};
         model.connect("T1", "brave", "Work");
         model.connect("P2", "brave", "Home");
         // With targets and no choice only brave, the target's browser, counts: P2 shares it, P3
         // on edge is left out, and no browser row appears.
         model.connect("P3", "edge", "School");
     },
     {"T1", "P2"}},
    {"TheChosenBrowsersFilterProfilesAndBrowsers",
     [](auto& model) {
         model.referenceValue = SyncReference::safari();
         model.chosenBrowsersValue = std::vector<std::string>{"chrome", "edge"};
         model.connect("P1", "brave", "Home");
         model.connect("P2", "chrome", "Work");
     },
     {"P2", "browser edge"}},
    {"AnOldExtensionsProfileHasNoRowButItsBrowserIsUsed",
     [](auto& model) {
         model.referenceValue = SyncReference::safari();
         // The legacy profile gets no row, yet its brave counts as used, so only chrome and edge
         // remain as browser rows.
         model.connect("legacy-1234", "brave");
     },
     {"browser chrome", "browser edge"}},
    {"TheReferenceProfileIsNoCandidateAndItsBrowserIsUsed",
     [](auto& model) {
         model.referenceValue = SyncReference::profile("R1");
         // The reference R1 gets no row, but its browser edge counts as used.
         model.knownBrowsersValue = {{"R1", "edge"}};
         model.connect("R1", "edge", "Main");
         model.connect("P2", "edge", "Second");
     },
     {"P2", "browser chrome", "browser brave"}},
    {"AProfileOfAnUnknownBrowserCountsAsChrome",
     [](auto& model) {
         model.referenceValue = SyncReference::safari();
         // T1 is not connected, so its browser is unknown and taken as chrome, leaving brave as
         // the only browser row.
         model.targetsValue = {"T1"};
         model.chosenBrowsersValue = std::vector<std::string>{"chrome", "brave"};
     },
     {"T1", "browser brave"}},
    {"TargetsKeepTheUsersOrderAndOtherProfilesSortByBrowserThenLabel",
     [](auto& model) {
         model.referenceValue = SyncReference::safari();
         model.targetsValue = {"T2", "T1"};
         model.chosenBrowsersValue = std::vector<std::string>{"chrome", "brave", "edge"};
         model.connect("P1", "chrome", "Personal");
         // After the targets, Brave's Zed sorts first, then Personal before the label Profile …P2.
         // T1, though connected, keeps its target place and is not repeated.
         model.connect("P2", "chrome");  // "Profile …P2"
         model.connect("P3", "brave", "Zed");
         model.connect("T1", "chrome", "Work");
     },
     {"T2", "T1", "P3", "P1", "P2", "browser edge"}},
    {"AProfileConnectedTwiceHasOneRow",
     [](auto& model) {
         model.referenceValue = SyncReference::safari();
         model.chosenBrowsersValue = std::vector<std::string>{"chrome"};
         model.connect("P1", "chrome", "Home");
         // Connecting the same profile twice still yields a single row.
         model.connect("P1", "chrome", "Home");
     },
     {"P1"}},
};

// The case name becomes the test name, so each must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SyncTreeRowsTest, ::testing::ValuesIn(rowsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SyncTreeTest, RowIdentitiesKeepProfilesAndBrowsersApart) {
    EXPECT_EQ(Row::target("A1").id(), "A1");
    EXPECT_EQ(Row::profile("A1").id(), "A1");
    // The prefix keeps a browser row apart from a profile whose id equals a browser id.
    EXPECT_EQ(Row::browser(app("brave")).id(), "browser brave");
}

TEST(SyncTreeTest, LabelsNameTheProfileAndTellSameNamedOnesApartWhileBothAreConnected) {
    testing::FakeMenuModel model;
    // A profile's connected or known name is its label. While two connected profiles share a name,
    // each appends an ellipsis and the last four characters of its id. An unnamed profile reads
    // Profile and those characters, or the whole id when it is shorter, as abc shows.
    model.connect("aaaa1111", "chrome", "Work");
    model.connect("bbbb2222", "brave");
    // bbbb2222 connects without a name, so its known name Work is what makes it clash with
    // aaaa1111; cccc3333 is only known, not connected.
    model.knownNamesValue = {{"bbbb2222", "Work"}, {"cccc3333", "Travel"}};
    EXPECT_EQ(SyncTree::profileLabel(model, "aaaa1111"), QStringLiteral("Work (…1111)"));
    EXPECT_EQ(SyncTree::profileLabel(model, "bbbb2222"), QStringLiteral("Work (…2222)"));
    EXPECT_EQ(SyncTree::profileLabel(model, "cccc3333"), QStringLiteral("Travel"));
    EXPECT_EQ(SyncTree::profileLabel(model, "dddd4444"), QStringLiteral("Profile …4444"));
    EXPECT_EQ(SyncTree::profileLabel(model, "abc"), QStringLiteral("Profile …abc"));

    // Removing the last connected profile ends the clash, and both labels lose the suffix;
    // bbbb2222 still reads Work through its known name.
    model.profilesValue.pop_back();  // the second Work disconnects
    EXPECT_EQ(SyncTree::profileLabel(model, "aaaa1111"), QStringLiteral("Work"));
    EXPECT_EQ(SyncTree::profileLabel(model, "bbbb2222"), QStringLiteral("Work"));
}

TEST(SyncTreeTest, TitlesNameTheBrowserUnlessItIsAChrome) {
    testing::FakeMenuModel model;
    // A Chrome-family browser such as chrome-beta adds no browser name, others append a middle dot
    // and their name. Markup in the name is kept as given, and an unknown id falls back to the
    // Profile label.
    model.connect("C1", "chrome-beta", "Home");
    model.connect("B1", "brave", "Work & <b>play</b>");
    EXPECT_EQ(SyncTree::profileTitle(model, "C1"), QStringLiteral("Home"));
    EXPECT_EQ(SyncTree::profileTitle(model, "B1"), QStringLiteral("Work & <b>play</b> · Brave"));
    EXPECT_EQ(SyncTree::profileTitle(model, "X1"), QStringLiteral("Profile …X1"));
}

TEST(SyncTreeTest, DetailsSayWhetherTheProfileIsConnectedAndWhereItsBookmarksLive) {
    testing::FakeMenuModel model;
    model.connect("N1", "chrome", "Counting");
    // Here the fourth argument is the bookmark count and the fifth picks between synced and this
    // computer only; N1, given no count, reads counting bookmarks.
    model.connect("C1", "chrome", "Home", 1204, true);
    model.connect("B1", "brave", "Work", 318, true);
    model.connect("U1", "", "Unknown", 5, true);
    model.connect("L1", "edge", "Local", 96, false);
    EXPECT_EQ(SyncTree::profileDetail(model, "X1"), QStringLiteral("not connected"));
    EXPECT_EQ(SyncTree::profileDetail(model, "N1"), QStringLiteral("counting bookmarks…"));
    EXPECT_EQ(SyncTree::profileDetail(model, "C1"), QStringLiteral("1204 bookmarks · synced with Google"));
    EXPECT_EQ(SyncTree::profileDetail(model, "B1"), QStringLiteral("318 bookmarks · synced with the account"));
    // An empty browser id counts as chrome, both for the Google wording and for profileApp, and so
    // does a missing profile id.
    EXPECT_EQ(SyncTree::profileDetail(model, "U1"), QStringLiteral("5 bookmarks · synced with Google"));
    EXPECT_EQ(SyncTree::profileDetail(model, "L1"), QStringLiteral("96 bookmarks · this computer only"));
    EXPECT_EQ(SyncTree::profileApp(model, "U1"), app("chrome"));
    EXPECT_EQ(SyncTree::profileApp(model, std::nullopt), app("chrome"));
}

TEST(SyncTreeTest, ProfilesSortByBrowserNameThenLabelInPlainTextOrder) {
    testing::FakeMenuModel model;
    model.connect("C3", "chrome", "alpha");
    model.connect("C2", "chrome");  // Profile …C2
    model.connect("C1", "chrome", "Personal");
    model.connect("B1", "brave", "Zed");
    // "Brave" < "Google Chrome"; "Personal" < "Profile …C2"; upper case before lower case.
    EXPECT_EQ(SyncTree::connectedProfileIDs(model), (std::vector<std::string>{"B1", "C1", "C2", "C3"}));
    // Profiles that sort alike keep the order they connected in.
    model.connect("y-5678", "chrome", "Work");
    // Both profiles label as Work (…5678) and sort alike, so they keep connection order; C3's
    // lower-case alpha still sorts after them.
    model.connect("x-5678", "chrome", "Work");  // both "Work (…5678)"
    EXPECT_EQ(SyncTree::connectedProfileIDs(model),
              (std::vector<std::string>{"B1", "C1", "C2", "y-5678", "x-5678", "C3"}));
}

struct BranchCase {
    const char* name;
    Status status;
    bool paused;
    SyncCoordinator::ReferenceStatus reference;
    bool twoWay;
    Branch branch;
};

// As the cases show, confirmation, failure and an outdated extension are attention whatever the
// pause or reference. Standby, offline and a paused waiting target are idle. Synced gives flowing
// and up to date on a two-way target gives twoWay, but a reference that is offline or not chosen
// turns a target idle.
TEST(SyncTreeTest, ATargetsBranchFollowsItsStatusThePauseAndTheReference) {
    using RS = SyncCoordinator::ReferenceStatus;
    const std::vector<BranchCase> cases = {
        {"confirmation", Status::needsConfirmation({}), false, RS::ready(), false, Branch::attention},
        {"confirmation while paused", Status::needsConfirmation({}), true, RS::ready(), false, Branch::attention},
        {"failed", Status::failed("x"), false, RS::offline(), false, Branch::attention},
        {"outdated", Status::extensionOutdated("0.5.0"), false, RS::ready(), false, Branch::attention},
        {"standby", Status::standby("Office"), false, RS::ready(), false, Branch::idle},
        {"offline", Status::offline(), false, RS::ready(), true, Branch::idle},
        {"synced", Status::synced({}, Date()), false, RS::ready(), false, Branch::flowing},
        {"up to date two-way", Status::upToDate(Date()), false, RS::ready(), true, Branch::twoWay},
        {"waiting while paused", Status::waiting(), true, RS::ready(), true, Branch::idle},
        {"syncing, reference offline", Status::syncing(), false, RS::offline(), false, Branch::idle},
        {"synced, no reference", Status::synced({}, Date()), false, RS::notChosen(), false, Branch::idle},
    };
    // A fresh model per case, so pauses and two-way flags do not carry over.
    for (const BranchCase& given : cases) {
        SCOPED_TRACE(given.name);
        testing::FakeMenuModel model;
        model.referenceValue = SyncReference::profile("R1");
        model.targetsValue = {"T1"};
        model.states["T1"].status = given.status;
        if (given.paused) model.pausedUntilValue = SyncCoordinator::distantFuture();
        model.referenceStatusValue = given.reference;
        if (given.twoWay) model.twoWayTargetsValue = {"T1"};
        EXPECT_EQ(SyncTree::branch(model, Row::target("T1")), given.branch);
    }
    testing::FakeMenuModel model;
    // Rows other than targets are candidates, even in an empty model.
    EXPECT_EQ(SyncTree::branch(model, Row::profile("P1")), Branch::candidate);
    EXPECT_EQ(SyncTree::branch(model, Row::browser(app("brave"))), Branch::candidate);
}

TEST(SyncTreeTest, NoticesFollowTheHostTheTargetsAndTheConnectedProfiles) {
    testing::FakeMenuModel model;
    using Host = AppModel::HostInstallStatus;
    // Keeps only the notice names, so their order can be compared.
    auto names = [&] {
        std::vector<std::string> result;
        for (const SyncTree::Notice& notice : SyncTree::notices(model)) result.push_back(notice.name);
        return result;
    };
    // With no targets and nothing failed, only the prompt to choose a profile shows.
    EXPECT_EQ(names(), Calls{"noTargetsNotice"});
    EXPECT_EQ(SyncTree::notices(model)[0].text, QStringLiteral("No profile chosen yet. Nothing is written before."));

    model.targetsValue = {"T1"};
    EXPECT_EQ(names(), Calls{});
    model.hostInstallValue = Host::failed("The folder may not be written");
    model.duplicateNoticeValue = true;
    model.connect("legacy-77", "chrome");
    // The order is host, duplicate, old extension; connecting a profile whose id starts with
    // legacy- brings the last one.
    EXPECT_EQ(names(), (Calls{"hostNotice", "duplicateNotice", "oldExtensionNotice"}));
    std::vector<SyncTree::Notice> notices = SyncTree::notices(model);
    // A host failure is prefixed Browsers and carries a warning symbol.
    EXPECT_EQ(notices[0].text, QStringLiteral("Browsers: The folder may not be written"));
    EXPECT_EQ(notices[0].symbol, ui::Symbol::exclamationmarkTriangle);
    EXPECT_EQ(notices[1].colour, ui::ColorRole::orange);
    EXPECT_EQ(notices[2].text, QStringLiteral("An old version of the extension is connected: reload it from the "
                                              "browser's Extensions page."));

    // A failed installation is shown even without targets, in place of the prompt.
    model.targetsValue.clear();
    model.duplicateNoticeValue = false;
    // Clearing the profiles drops the legacy one, so only the host notice remains, and it stands
    // in place of the no-targets prompt.
    model.profilesValue.clear();
    EXPECT_EQ(names(), Calls{"hostNotice"});
    // A missing browser has its own fixed text rather than a failure message.
    model.hostInstallValue = Host::browserNotFound();
    EXPECT_EQ(SyncTree::notices(model)[0].text,
              QStringLiteral("No browser found: Quendral works with Chrome and the browsers built on it, such as "
                             "Brave, Edge, Vivaldi, Opera and Arc"));
}

TEST(SyncTreeTest, KeepingAppendsAndStoppingRemovesWithoutALimit) {
    testing::FakeMenuModel model;
    model.targetsValue = {"T1", "T2"};
    SyncTree::toggleKeeping(model, model, "P3");
    SyncTree::toggleKeeping(model, model, "T1");
    SyncTree::toggleKeeping(model, model, "T2");
    SyncTree::toggleKeeping(model, model, "P3");
    // Each toggle writes the whole list: an id not yet kept is appended and a kept one removed,
    // with no cap on the count, and the list may end empty. The model's setTargets also updates
    // targetsValue, which the next toggles read.
    EXPECT_EQ(model.calls, (Calls{"setTargets T1,T2,P3", "setTargets T2,P3", "setTargets P3", "setTargets "}));
    EXPECT_TRUE(model.targetsValue.empty());
}

// ---- The reference's card ---------------------------------------------------

struct CardCase {
    const char* name;
    std::optional<SyncReference> reference;
    SyncCoordinator::ReferenceStatus status;
    AppModel::SafariStatus safari;
    Branch branch;
    const char* title;
    const char* detail;
    bool asksForAccess;
    std::optional<ui::Symbol> statusSymbol;
    const char* statusText;
};

// Flowing needs a ready reference; Safari needing access, failed reading or a failed reference
// give attention; anything else is idle. Only Safari needing full disk access asks for access, and
// only an offline or failed profile reference gets a status line.
TEST(ReferenceCardTest, TheCardFollowsTheReferenceItsStatusAndSafaris) {
    using RS = SyncCoordinator::ReferenceStatus;
    using Safari = AppModel::SafariStatus;
    const std::vector<CardCase> cases = {
        {"none", std::nullopt, RS::notChosen(), Safari::loaded({}), Branch::idle, "Reference",
         "Choose the browser the others are kept equal to.", false, std::nullopt, ""},
        {"safari loaded", SyncReference::safari(), RS::ready(), Safari::loaded({1204, 87}), Branch::flowing, "Safari",
         "Reference · 1204 bookmarks in 87 folders", false, std::nullopt, ""},
        {"safari unreadable", SyncReference::safari(), RS::needsSafari(), Safari::needsFullDiskAccess(),
         Branch::attention, "Safari", "Not allowed to read its bookmarks file", true, std::nullopt, ""},
        {"safari checking", SyncReference::safari(), RS::notChosen(), Safari::checking(), Branch::idle, "Safari",
         "Reading Safari bookmarks…", false, std::nullopt, ""},
        {"safari failed", SyncReference::safari(), RS::needsSafari(),
         Safari::failed("Safari's bookmarks file is missing"), Branch::attention, "Safari",
         "Safari's bookmarks file is missing", false, std::nullopt, ""},
        {"profile ready", SyncReference::profile("R1"), RS::ready(), Safari::needsFullDiskAccess(), Branch::flowing,
         "Home · Brave", "Reference · 40 bookmarks · this computer only", false, std::nullopt, ""},
        {"profile offline", SyncReference::profile("R2"), RS::offline(), Safari::loaded({}), Branch::idle,
         "Profile …R2", "Reference · not connected", false, ui::Symbol::moonZzz,
         "The reference profile isn't connected: open Google Chrome with that profile"},
        {"profile failed", SyncReference::profile("R1"), RS::failed("The reference profile has no bookmarks bar"),
         Safari::loaded({}), Branch::attention, "Home · Brave", "Reference · 40 bookmarks · this computer only",
         false, ui::Symbol::exclamationmarkTriangle, "The reference profile has no bookmarks bar"},
    };
    for (const CardCase& given : cases) {
        SCOPED_TRACE(given.name);
        testing::FakeMenuModel model;
        // R1 is a connected Brave profile named Home with 40 bookmarks in every case, so R1 cases
        // read Home · Brave, while R2, not connected, falls back to Profile …R2.
        model.connect("R1", "brave", "Home", 40);
        model.referenceValue = given.reference;
        model.referenceStatusValue = given.status;
        model.safariValue = given.safari;
        ReferenceCardContent card = referenceCardContent(model);
        EXPECT_EQ(card.branch, given.branch);
        EXPECT_EQ(card.title, QString::fromUtf8(given.title));
        EXPECT_EQ(card.detail, QString::fromUtf8(given.detail));
        EXPECT_EQ(card.asksForSafariAccess, given.asksForAccess);
        EXPECT_EQ(card.statusLine.has_value(), given.statusSymbol.has_value());
        if (card.statusLine && given.statusSymbol) {
            EXPECT_EQ(card.statusLine->symbol, *given.statusSymbol);
            EXPECT_EQ(card.statusLine->text, QString::fromUtf8(given.statusText));
        }
        // The card carries an app exactly when a reference is chosen.
        EXPECT_EQ(card.app.has_value(), given.reference.has_value());
    }
}

// ---- Target rows --------------------------------------------------------------

class TargetRowTest : public ::testing::Test {
protected:
    testing::FakeMenuModel model_;
    std::set<std::string> explained_;
    DateStyle style_{QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone("UTC")};
    // With the US English and UTC style, at_ formats as 9:15 AM.
    Date at_ = Date(std::chrono::sys_days{std::chrono::year{2025} / 3 / 14}) + std::chrono::hours(9) +
               std::chrono::minutes(15);

    // T1 is a connected Vivaldi profile named Travel with 96 bookmarks, and the reference is a
    // profile, so two-way is available until a test switches to Safari.
    TargetRowTest() {
        model_.referenceValue = SyncReference::profile("R1");
        model_.targetsValue = {"T1"};
        model_.connect("T1", "vivaldi", "Travel", 96);
    }
    // explained_ persists across calls and holds the targets whose two-way explanation is shown.
    TargetRowContent row() { return targetRowContent(model_, "T1", explained_, style_); }
    void given(Status status) { model_.states["T1"].status = std::move(status); }
};

TEST_F(TargetRowTest, EachStatusHasItsLine) {
    struct Case {
        Status status;
        std::optional<ui::Symbol> symbol;
        const char* text;
    };
    // Each status has one symbol and one line, and a waiting target has none. The offline line
    // names the profile's browser, here Vivaldi.
    const std::vector<Case> cases = {
        {Status::upToDate(at_), ui::Symbol::checkmarkCircle, "Up to date · checked at 9:15 AM"},
        {Status::synced({3, 1, 0, 2}, at_), ui::Symbol::checkmarkCircleFill, "Synced at 9:15 AM"},
        {Status::failed("The profile's extension did not answer in time"), ui::Symbol::exclamationmarkTriangle,
         "The profile's extension did not answer in time"},
        {Status::extensionOutdated("0.5.2"), ui::Symbol::arrowClockwise,
         "The Quendral extension in this profile is version 0.5.2: reload it from the browser's Extensions page to "
         "update it"},
        {Status::standby("Office Mac"), ui::Symbol::laptopcomputer,
         "Another computer writes these bookmarks: Office Mac"},
        {Status::offline(), ui::Symbol::moonZzz, "Not connected: open Vivaldi with this profile"},
        {Status::syncing(), ui::Symbol::arrowTriangle2Circlepath, "Syncing…"},
        {Status::waiting(), std::nullopt, ""},
    };
    for (const Case& expected : cases) {
        given(expected.status);
        TargetRowContent content = row();
        SCOPED_TRACE(expected.text);
        EXPECT_EQ(content.confirmation, std::nullopt);
        ASSERT_EQ(content.statusLabel.has_value(), expected.symbol.has_value());
        if (expected.symbol) {
            EXPECT_EQ(content.statusLabel->symbol, *expected.symbol);
            EXPECT_EQ(content.statusLabel->text, QString::fromUtf8(expected.text));
        }
        EXPECT_EQ(content.syncedCounts.has_value(), expected.status.as<Status::Synced>() != nullptr);
        EXPECT_EQ(content.standbyExplanation.has_value(), expected.status.as<Status::Standby>() != nullptr);
    }
    given(Status::standby("Office Mac"));
    EXPECT_EQ(row().standbyExplanation,
              QStringLiteral("Only one computer per account writes, so nothing arrives twice. Use this computer if you "
                             "no longer use the other one."));
    given(Status::synced({3, 1, 0, 2}, at_));
    // Summary numbers map to add, update, move and remove in that order, so {3, 1, 0, 2} reads as
    // shown.
    EXPECT_EQ(row().syncedCounts, QStringLiteral("3 to add · 1 to update · 0 to move · 2 to remove"));
}

TEST_F(TargetRowTest, AWaitingTargetWithNothingCountedShowsOnlyItsHeader) {
    // With the default waiting status and no counters, only title and detail are set and every
    // optional line is empty.
    TargetRowContent content = row();
    EXPECT_EQ(content.title, QStringLiteral("Travel · Vivaldi"));
    EXPECT_EQ(content.detail, QStringLiteral("96 bookmarks · this computer only"));
    EXPECT_FALSE(content.statusLabel || content.confirmation || content.copiesLine || content.twoWayLabel ||
                 content.twoWayExplanation || content.sentToReference);
    EXPECT_TRUE(content.counterLines.empty());
}

TEST_F(TargetRowTest, CountersAndCopiesShowFromOneAndTheCopiesNotDuringAConfirmation) {
    // Two non-zero counters give two lines, kept folders first; the copies count fills the
    // separate copies line. A busy model disables the row's actions.
    model_.states["T1"].keptForNewContent = 2;
    model_.states["T1"].unsyncableBookmarks = 1;
    model_.states["T1"].chromeOnlyCopies = 4;
    model_.isBusyValue = true;
    TargetRowContent content = row();
    ASSERT_EQ(content.counterLines.size(), 2u);
    EXPECT_EQ(content.counterLines[0].text,
              QStringLiteral("2 folders deleted in the reference were kept here, because something new arrived in "
                             "them during the sync"));
    EXPECT_EQ(content.counterLines[1].text,
              QStringLiteral("1 bookmarks of the reference have no valid address and are left out"));
    EXPECT_EQ(content.copiesLine,
              QStringLiteral("4 items in this profile are extra copies of the reference's bookmarks"));
    EXPECT_FALSE(content.actionsEnabled);

    // While confirmation is asked, the copies line is hidden and the request itself is passed
    // through.
    given(Status::needsConfirmation({}));
    EXPECT_EQ(row().copiesLine, std::nullopt);
    EXPECT_EQ(row().confirmation, ConfirmationRequest{});
}

TEST_F(TargetRowTest, TheTwoWayButtonAndLineFollowTheReferenceAndTheFlag) {
    // Two-way is off until the target is in twoWayTargetsValue; turning it on adds the two-way
    // line.
    TargetRowContent off = row();
    EXPECT_EQ(off.twoWayLook, ui::TwoWayIcon::Look::off);
    EXPECT_EQ(off.twoWayToolTip, QStringLiteral("Also take the changes made in this profile to the reference"));
    EXPECT_FALSE(off.twoWaySelected);

    model_.twoWayTargetsValue = {"T1"};
    TargetRowContent on = row();
    EXPECT_EQ(on.twoWayLook, ui::TwoWayIcon::Look::on);
    EXPECT_TRUE(on.twoWaySelected);
    EXPECT_EQ(on.twoWayToolTip,
              QStringLiteral("Changes made in this profile also reach the reference. Click to stop"));
    EXPECT_EQ(on.twoWayLabel->text, QStringLiteral("Two-way: changes made here also reach the reference"));
    // Nothing has been sent yet, so no sent line shows.
    EXPECT_EQ(on.sentToReference, std::nullopt);  // never pushed anything

    // Sent counts use the same add, update, move, remove order as other summaries.
    model_.states["T1"].sentToReference = SyncCoordinator::SentToReference{{2, 0, 1, 0}, at_};
    EXPECT_EQ(row().sentToReference,
              QStringLiteral("Sent to the reference at 9:15 AM: 2 added · 0 updated · 1 moved · 0 removed"));

    // With Safari as the reference the leftover flag does nothing.
    model_.referenceValue = SyncReference::safari();
    TargetRowContent safari = row();
    EXPECT_EQ(safari.twoWayLook, ui::TwoWayIcon::Look::unavailable);
    EXPECT_FALSE(safari.twoWaySelected);
    // The flag is still listed even though it is shown as unavailable and not selected.
    EXPECT_TRUE(safari.twoWayListed);
    EXPECT_EQ(safari.twoWayToolTip, twoWayUnavailableText());
    EXPECT_FALSE(safari.twoWayLabel || safari.sentToReference || safari.twoWayExplanation);
    explained_.insert("T1");
    // The unavailable text shows as an explanation only once the target is in explained_.
    EXPECT_EQ(row().twoWayExplanation, twoWayUnavailableText());
}

TEST_F(TargetRowTest, TheTwoWayActionWritesOnlyWithABrowserProfileReference) {
    // The last argument is the current state: false turns two-way on and true turns it off, as the
    // recorded calls show.
    toggleTwoWay(model_, model_, explained_, "T1", false);
    toggleTwoWay(model_, model_, explained_, "T1", true);
    EXPECT_EQ(model_.calls, (Calls{"setTwoWay on T1", "setTwoWay off T1"}));
    EXPECT_TRUE(explained_.empty());

    model_.calls.clear();
    model_.referenceValue = SyncReference::safari();
    // With Safari as reference nothing is written; each call instead toggles T1 in explained_,
    // showing and then hiding the explanation.
    toggleTwoWay(model_, model_, explained_, "T1", true);
    EXPECT_EQ(explained_, std::set<std::string>{"T1"});
    toggleTwoWay(model_, model_, explained_, "T1", true);
    EXPECT_TRUE(explained_.empty());
    EXPECT_TRUE(model_.calls.empty());
}

TEST_F(TargetRowTest, RemovingTheCopiesAllowsExactlyThemAndReplacesAnEarlierConsent) {
    // With no copies counted, removeCopies does nothing.
    removeCopies(model_, "T1");
    EXPECT_TRUE(model_.calls.empty());  // none counted

    model_.states["T1"].chromeOnlyCopies = 4;
    // An earlier confirming consent is replaced whole by one allowing exactly the 4 counted
    // removals plus copy removal, and a sync is then requested for removing the copies.
    model_.consents["T1"] = SyncConsent::confirming(ConfirmationRequest{}, false);
    removeCopies(model_, "T1");
    SyncConsent expected;
    expected.removalsUpTo = 4;
    expected.removeCopies = true;
    EXPECT_EQ(model_.consents.at("T1"), expected);
    EXPECT_EQ(model_.calls, (Calls{"storeConsent T1", "requestSync remove copies"}));
}

}  // namespace
}  // namespace quendral
