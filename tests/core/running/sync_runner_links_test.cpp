/*
 * Checks the helpers SyncRunner uses to turn what a run did into stored link records, to park
 * links when the target folders move, and to let one profile inherit another's state. indexDesired
 * flattens the desired tree. createdLinkRecord and existingLinkRecord each build one record from
 * three sources: the reference side, the browser's written reply and a TreeIndex. noteSentFields
 * records which fields the updates sent. makeLinkRecords combines all of these over a whole plan
 * and the tree after the run. linksForPlanning and parkLinks run on the same stored profile, so
 * the links brought back and the links set aside can be compared. inheritState runs against a
 * state file in a temporary folder.
 */
#include <gtest/gtest.h>

#include "core/running/sync_runner.h"
#include "core/support/atomic_file.h"
#include "core/support/json_writer.h"
#include "tests/support/common/temporary_folder.h"
#include "tests/support/planning_fixtures.h"

namespace quendral {
namespace {

using testing::B;
using testing::F;

// Bar "1": bookmark "10" (dated 100) and folder "11" holding "12"; Other "2" empty.
TreeIndex sampleIndex() {
    return TreeIndex(testing::profile({B("10", "Ten", "https://ten/", 100), F("11", "Eleven", {B("12", "Twelve", "https://12/")})}));
}

// A pending creation of reference item "s1" under the bar. Its reference title and URL differ from
// the ones sent to the browser, so each case shows which pair a record took.
PendingCreation pendingPage() {
    return {"s1", "Reference title", "https://reference/", ChromeNodeRef::existing("1"), "Sent title", "https://sent/"};
}

// The index holds every node of the bar, the menu and the other list, containers included. Folders
// and roots map to no URL.
TEST(SyncRunnerLinksTest, IndexesEveryDesiredNodeWithTheContainers) {
    SafariBookmarks desired(F("bar", "Favourites", {B("a", "A", "https://a/"), F("f", "Folder", {B("b", "B", "https://b/")})}),
                            F("menu", "Menu", {B("c", "C", "https://c/")}), {B("d", "D", "https://d/"), F("e", "E")});
    SyncRunner::DesiredIndex index = SyncRunner::indexDesired(desired);
    SyncRunner::DesiredIndex expected{{"bar", {"Favourites", std::nullopt}}, {"a", {"A", "https://a/"}},
                                      {"f", {"Folder", std::nullopt}},       {"b", {"B", "https://b/"}},
                                      {"menu", {"Menu", std::nullopt}},      {"c", {"C", "https://c/"}},
                                      {"d", {"D", "https://d/"}},            {"e", {"E", std::nullopt}}};
    EXPECT_EQ(index, expected);
}

// The same id appears under the bar and in the other list. The entry from the other list, read
// later, replaces the first one rather than sitting beside it.
TEST(SyncRunnerLinksTest, ARepeatedDesiredIdKeepsTheLaterNode) {
    SafariBookmarks desired(F("bar", "Favourites", {B("x", "First", "https://1/")}), std::nullopt,
                            {B("x", "Second", "https://2/")});
    EXPECT_EQ(SyncRunner::indexDesired(desired).at("x"), (SyncRunner::DesiredItem{"Second", "https://2/"}));
}

// One createdLinkRecord case: what the browser reported writing (if anything), the browser id the
// creation got, and the record expected.
struct CreatedCase {
    const char* name;
    std::optional<WrittenNode> written;
    std::string id;
    LinkRecord expected;
};

class CreatedLinkRecordTest : public ::testing::TestWithParam<CreatedCase> {};

// The reference title and URL always come from the pending creation. The browser-side title, URL
// and date come from the written node when there is one; otherwise they come from the sent values
// and the index's date.
TEST_P(CreatedLinkRecordTest, PrefersWhatTheBrowserWrote) {
    const CreatedCase& c = GetParam();
    const WrittenNode* written = c.written ? &*c.written : nullptr;
    EXPECT_EQ(SyncRunner::createdLinkRecord(pendingPage(), c.id, written, sampleIndex()), c.expected);
}

// With nothing written, node 10 takes date 100 from the index and node 99 gets no date. A written
// node supplies its own title, URL and date, so 7 beats 100. A written node without URL or date
// falls back to the sent URL and to the index's date, 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreatedLinkRecordTest,
    ::testing::Values(
        CreatedCase{"NothingWrittenDateFromIndex", std::nullopt, "10",
                    {"10", "Reference title", "https://reference/", "Sent title", "https://sent/", 100}},
        CreatedCase{"NothingWrittenNodeMissing", std::nullopt, "99",
                    {"99", "Reference title", "https://reference/", "Sent title", "https://sent/", std::nullopt}},
        CreatedCase{"WrittenWins", WrittenNode{"Stored", "https://stored/", 7}, "10",
                    {"10", "Reference title", "https://reference/", "Stored", "https://stored/", 7}},
        CreatedCase{"WrittenWithoutURLOrDate", WrittenNode{"Stored", std::nullopt, std::nullopt}, "10",
                    {"10", "Reference title", "https://reference/", "Stored", "https://sent/", 100}}),
    [](const auto& info) { return info.param.name; });

// One existingLinkRecord case: the node id, the browser's written reply per id, which fields the
// request sent per id, and the expected record.
struct ExistingCase {
    const char* name;
    std::string id;
    SyncRunner::WrittenNodes written;
    SyncRunner::SentFields sent;
    LinkRecord expected;
};

class ExistingLinkRecordTest : public ::testing::TestWithParam<ExistingCase> {};

// The desired title and URL are passed as the reference side, so every expected record starts with
// them.
TEST_P(ExistingLinkRecordTest, SentFieldsComeFromTheReplyOthersFromTheIndex) {
    const ExistingCase& c = GetParam();
    EXPECT_EQ(SyncRunner::existingLinkRecord(c.id, "Desired", "https://desired/", c.written, c.sent, sampleIndex()),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExistingLinkRecordTest,
    ::testing::Values(
        ExistingCase{"NotUpdated", "10", {{"10", {"Written", "https://written/", 5}}}, {},
                     {"10", "Desired", "https://desired/", "Ten", "https://ten/", 100}},
        ExistingCase{"TitleOnlyUpdate", "10", {{"10", {"New title", "https://written/", 5}}}, {{"10", {true, false}}},
                     {"10", "Desired", "https://desired/", "New title", "https://ten/", 100}},
        ExistingCase{"URLOnlyUpdate", "10", {{"10", {"Written", "https://new/", 5}}}, {{"10", {false, true}}},
                     {"10", "Desired", "https://desired/", "Ten", "https://new/", 100}},
        ExistingCase{"SentButNothingWritten", "10", {}, {{"10", {true, true}}},
                     {"10", "Desired", "https://desired/", "Ten", "https://ten/", 100}},
        ExistingCase{"NodeMissingFallsBackToWritten", "99", {{"99", {"Written", "https://written/", 5}}}, {},
                     {"99", "Desired", "https://desired/", "Written", "https://written/", 5}},
        ExistingCase{"NothingKnown", "99", {}, {}, {"99", "Desired", "https://desired/", "", std::nullopt, std::nullopt}},
        ExistingCase{"UndatedNodeTakesTheWrittenDate", "12", {{"12", {"Twelve", "https://12/", 8}}}, {},
                     {"12", "Desired", "https://desired/", "Twelve", "https://12/", 8}}),
    [](const auto& info) { return info.param.name; });

// Moves are ignored. The second update of "1" replaces the flags of the first instead of merging
// with them, so the title flag ends up false.
TEST(SyncRunnerLinksTest, NotesTheFieldsOfUpdatesOnly) {
    SyncRunner::SentFields sent;
    SyncRunner::noteSentFields(sent, {ChromeOperation::update("1", "t", std::nullopt),
                                      ChromeOperation::move("2", ChromeNodeRef::existing("1"), 0),
                                      ChromeOperation::update("3", std::nullopt, "https://u/"),
                                      ChromeOperation::update("1", std::nullopt, "https://v/")});
    EXPECT_EQ(sent, (SyncRunner::SentFields{{"1", {false, true}}, {"3", {false, true}}}));
}

// A plan over "before": it updates "10" (title), keeps "11" and "12", creates
// new-1 under the bar, links "gone" to node "30" which the browser lost, and
// has orphans for "40" (still there) and "41" (gone).
struct MakeLinks {
    SyncPlan plan;
    TreeIndex before;
    TreeIndex after;
    SyncRunner::DesiredIndex desired;

    // The after tree retitles the first bar child to "Ten!", erases the third child ("30") and
    // appends "50". The erase goes by position among the children, so it relies on the order given
    // to profile().
    MakeLinks() {
        ChromeBookmarks start = testing::profile(
            {B("10", "Ten", "https://ten/", 100), F("11", "Eleven", {B("12", "Twelve", "https://12/", 120)}),
             B("30", "Thirty", "https://30/"), B("40", "Forty", "https://40/", 400)});
        ChromeBookmarks end = start;
        end.roots[0].folder.children[0].title = "Ten!";
        end.roots[0].folder.children.erase(end.roots[0].folder.children.begin() + 2);
        end.roots[0].folder.children.push_back(B("50", "New", "https://new/", 500));
        before = TreeIndex(start);
        after = TreeIndex(end);
        plan.links = {{"s10", ChromeNodeRef::existing("10")},
                      {"s11", ChromeNodeRef::existing("11")},
                      {"s12", ChromeNodeRef::existing("12")},
                      {"snew", ChromeNodeRef::created("new-1")},
                      {"gone", ChromeNodeRef::existing("30")},
                      {"unknown", ChromeNodeRef::created("new-2")}};
        plan.pendingCreations = {
            {"new-1", {"snew", "New", "https://new/", ChromeNodeRef::existing("1"), "New", "https://new/"}}};
        plan.orphanRecords = {{"o40", {"40", "Forty", "https://40/", "Forty", "https://40/", 400}},
                              {"o41", {"41", "Gone", std::nullopt, "Gone", std::nullopt, std::nullopt}}};
        desired = {{"s10", {"Ten!", "https://ten/"}},
                   {"s11", {"Eleven", std::nullopt}},
                   {"snew", {"New", "https://new/"}},
                   {"gone", {"Thirty", "https://30/"}},
                   {"unknown", {"?", std::nullopt}}};
    }
};

// "new-1" resolves to "50" through the created map. s10 takes its browser title from the written
// reply because the title was sent, and its URL from the after tree. s11 and orphan o40 are read
// from what the after tree holds.
TEST(SyncRunnerLinksTest, MakesLinksForWhatStandsAfterTheRun) {
    MakeLinks fixture;
    SyncRunner::WrittenNodes written{{"10", {"Ten!", "https://ten/", 100}}, {"50", {"New", "https://new/", 500}}};
    TextMap<LinkRecord> links = SyncRunner::makeLinkRecords(fixture.plan, {{"new-1", "50"}}, written,
                                                            {{"10", {true, false}}}, fixture.before, fixture.after,
                                                            fixture.desired);
    TextMap<LinkRecord> expected{
        {"s10", {"10", "Ten!", "https://ten/", "Ten!", "https://ten/", 100}},
        {"s11", {"11", "Eleven", std::nullopt, "Eleven", std::nullopt, std::nullopt}},
        {"snew", {"50", "New", "https://new/", "New", "https://new/", 500}},
        {"o40", {"40", "Forty", "https://40/", "Forty", "https://40/", 400}},
    };
    // "s12" is not desired any more, "gone" lost its node, "unknown" was never
    // created and the orphan of "41" stands no more.
    EXPECT_EQ(links, expected);
}

// An orphan stored under the key "s11" is dropped in favour of the link with that key.
TEST(SyncRunnerLinksTest, ALinkReplacesTheOrphanOfItsKey) {
    MakeLinks fixture;
    fixture.plan.orphanRecords["s11"] = {"40", "Old", std::nullopt, "Old", std::nullopt, std::nullopt};
    TextMap<LinkRecord> links = SyncRunner::makeLinkRecords(fixture.plan, {}, {}, {}, fixture.before, fixture.after,
                                                            fixture.desired);
    EXPECT_EQ(links.at("s11").chromeID, "11");
}

// TextMap treats the two spellings as one key. The result holds a single entry for them, under the
// orphan's spelling, carrying the link's node "11".
TEST(SyncRunnerLinksTest, ALinkOverAnOrphanSpelledOtherwiseKeepsTheOrphansKey) {
    MakeLinks fixture;
    const std::string composed = "s\xC3\xA9", decomposed = "se\xCC\x81";
    fixture.plan.links = {{composed, ChromeNodeRef::existing("11")}};
    fixture.plan.orphanRecords = {{"o40", fixture.plan.orphanRecords.at("o40")},
                                  {decomposed, {"40", "Old", std::nullopt, "Old", std::nullopt, std::nullopt}}};
    fixture.desired = {{composed, {"Eleven", std::nullopt}}};
    TextMap<LinkRecord> links = SyncRunner::makeLinkRecords(fixture.plan, {}, {}, {}, fixture.before, fixture.after,
                                                            fixture.desired);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links.begin()->first, "o40");
    EXPECT_EQ(std::next(links.begin())->first, decomposed);
    EXPECT_EQ(std::next(links.begin())->second.chromeID, "11");
}

// A bare record for the given node: both titles are "t" and there is no URL or date.
LinkRecord link(std::string id) {
    return {id, "t", std::nullopt, "t", std::nullopt, std::nullopt};
}

// One parking case: the stored target folders (if any), the current ones, the browser ids expected
// from linksForPlanning in key order, the keys parkLinks returns, and the ids parked under
// "local".
struct ParkCase {
    const char* name;
    std::optional<TargetFolders> stored;
    TargetFolders current;
    std::vector<std::string> planningIDs;  // chromeIDs of the links to plan with, by reference id order
    std::vector<std::string> parkedKeys;
    std::vector<std::string> parkedLocalIDs;
};

class ParkedLinksTest : public ::testing::TestWithParam<ParkCase> {};

// Stored links a and b are live, b and c are parked under "account", and z is parked under an
// unrelated key. Each case thus shows both whether parked links come back and which parked sets
// survive.
TEST_P(ParkedLinksTest, ParksTheOldPlaceAndBringsBackTheNew) {
    const ParkCase& c = GetParam();
    SyncState::Profile stored;
    stored.targets = c.stored;
    stored.links = {{"a", link("1a")}, {"b", link("1b")}};
    stored.parkedLinks["account"] = {{"b", link("2b")}, {"c", link("2c")}};
    stored.parkedLinks["elsewhere"] = {{"z", link("9z")}};

    std::vector<std::string> planning;
    for (const auto& [id, record] : SyncRunner::linksForPlanning(&stored, c.current)) planning.push_back(record.chromeID);
    EXPECT_EQ(planning, c.planningIDs);

    TextMap<TextMap<LinkRecord>> parked = SyncRunner::parkLinks(&stored, c.current);
    std::vector<std::string> keys;
    for (const auto& [key, links] : parked) keys.push_back(key);
    EXPECT_EQ(keys, c.parkedKeys);
    std::vector<std::string> local;
    if (parked.count("local")) {
        for (const auto& [id, record] : parked.at("local")) local.push_back(record.chromeID);
    }
    EXPECT_EQ(local, c.parkedLocalIDs);
}

// A move counts only when the account flag and at least one folder id both change. On a move, the
// stored links are parked under the old location, and the current location's parked set overrides
// stored entries with the same key (b becomes 2b) and leaves the parked map. Without a move, the
// stored links are planned as they are, yet the current location's parked set is still missing
// from the result. "elsewhere" stays in every case.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParkedLinksTest,
    ::testing::Values(
        ParkCase{"LocalToAccount", TargetFolders{"A", "B", false}, TargetFolders{"C", "D", true},
                 {"1a", "2b", "2c"}, {"elsewhere", "local"}, {"1a", "1b"}},
        ParkCase{"SameIdsFlagFlipped", TargetFolders{"A", "B", false}, TargetFolders{"A", "B", true},
                 {"1a", "1b"}, {"elsewhere"}, {}},
        ParkCase{"OnlyOneIdChanged", TargetFolders{"A", "B", false}, TargetFolders{"A", "D", true},
                 {"1a", "2b", "2c"}, {"elsewhere", "local"}, {"1a", "1b"}},
        ParkCase{"SameLocationOtherIds", TargetFolders{"A", "B", true}, TargetFolders{"C", "D", true},
                 {"1a", "1b"}, {"elsewhere"}, {}},
        ParkCase{"NoStoredFolders", std::nullopt, TargetFolders{"C", "D", true}, {"1a", "1b"}, {"elsewhere"}, {}},
        ParkCase{"AccountToLocalStaysWithoutParkedLocal", TargetFolders{"C", "D", true}, TargetFolders{"A", "B", false},
                 {"1a", "1b"}, {"account", "elsewhere"}, {}}),
    [](const auto& info) { return info.param.name; });

// Moving back to local brings the parked local set in beside the stored links. The stored ones are
// parked under "account", replacing the set parked there before; the local set leaves the parked
// map.
TEST(SyncRunnerLinksTest, AccountToLocalParksUnderAccount) {
    SyncState::Profile stored;
    stored.targets = TargetFolders{"C", "D", true};
    stored.links = {{"a", link("1a")}};
    stored.parkedLinks["account"] = {{"b", link("old")}};
    stored.parkedLinks["local"] = {{"c", link("2c")}};
    TargetFolders current{"A", "B", false};
    EXPECT_EQ(SyncRunner::linksForPlanning(&stored, current),
              (TextMap<LinkRecord>{{"a", link("1a")}, {"c", link("2c")}}));
    EXPECT_EQ(SyncRunner::parkLinks(&stored, current),
              (TextMap<TextMap<LinkRecord>>{{"account", {{"a", link("1a")}}}}));
}

// A null stored profile gives empty results from both calls.
TEST(SyncRunnerLinksTest, WithoutStoredProfileNothingIsLinkedOrParked) {
    EXPECT_TRUE(SyncRunner::linksForPlanning(nullptr, TargetFolders{"1", "2", false}).empty());
    EXPECT_TRUE(SyncRunner::parkLinks(nullptr, TargetFolders{"1", "2", false}).empty());
}

// Runs inheritState against a state file in a fresh temporary folder. old() fills every profile
// field, so the test shows which fields the copy resets.
class InheritStateTest : public ::testing::Test {
protected:
    testing::TemporaryFolder folder;
    SyncRunner runner{.stateStore = SyncStateStore(folder / "state.json"), .backupStore = BackupStore(folder / "backups")};

    SyncState::Profile old() {
        SyncState::Profile profile;
        profile.links = {{"a", link("1")}};
        profile.targets = TargetFolders{"1", "2", true};
        profile.inFlight = InFlightApply{"R", {}, {}, 5};
        profile.pendingAdoption = true;
        profile.rejectedURLs = {"javascript:x"};
        profile.approvedRemovals = {"9"};
        profile.parkedLinks["local"] = {{"b", link("2")}};
        profile.lastSync = Date{std::chrono::seconds{1'700'000'000}};
        profile.reference = "profile:R";
        profile.structure = TextMap<std::vector<std::string>>{{"bar", {"a"}}};
        profile.twoWay = true;
        return profile;
    }

    std::string fileBytes() { return files::readFile(folder / "state.json"); }
};

// The new entry is the old one marked inherited, with its in-flight apply, pending adoption and
// approved removals dropped. Every other field is copied, links and parked links included, and the
// old entry stays as it was.
TEST_F(InheritStateTest, CopiesTheOldEntryAsAFirstSyncAndKeepsIt) {
    runner.stateStore.save(SyncState({{"old", old()}}));
    runner.inheritState("old", "new");
    SyncState state = runner.stateStore.load();
    SyncState::Profile expected = old();
    expected.inherited = true;
    expected.inFlight.reset();
    expected.pendingAdoption = false;
    expected.approvedRemovals.clear();
    EXPECT_EQ(state, SyncState({{"old", old()}, {"new", expected}}));
}

// Neither call may save: the first because "new" already has an entry, even an empty one, and the
// second because "missing" has no entry to copy.
TEST_F(InheritStateTest, WritesNothingWhenTheNewIdHasStateOrTheOldNone) {
    runner.stateStore.save(SyncState({{"old", old()}, {"new", SyncState::Profile()}}));
    // Written in another layout, so any save would show.
    files::writeAtomically(folder / "state.json", json::write(SyncState({{"old", old()}, {"new", SyncState::Profile()}}).toJson()));
    std::string before = fileBytes();
    runner.inheritState("old", "new");
    EXPECT_EQ(fileBytes(), before);
    runner.inheritState("missing", "other");
    EXPECT_EQ(fileBytes(), before);
}

// Without a state file there is nothing to copy, and inheritState does not create one.
TEST_F(InheritStateTest, WithoutAStateFileNothingIsCreated) {
    runner.inheritState("old", "new");
    EXPECT_FALSE(std::filesystem::exists(folder / "state.json"));
}

// A file that can't be parsed surfaces as a state-kind SyncRunError carrying the store's
// unreadable error, not as an empty state.
TEST_F(InheritStateTest, AnUnreadableStateIsAStateError) {
    files::writeAtomically(folder / "state.json", "{not json");
    try {
        runner.inheritState("old", "new");
        FAIL() << "no error";
    } catch (const SyncRunError& error) {
        EXPECT_EQ(error.kind, SyncRunError::Kind::state);
        ASSERT_TRUE(error.stateError);
        EXPECT_EQ(*error.stateError, SyncStateError(SyncStateError::Kind::unreadable, "unknown format"));
    }
}

}  // namespace
}  // namespace quendral
