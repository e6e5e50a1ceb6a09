// What the next run learns of a batch that was sent but whose reply was never
// stored: from the result the browser kept, and from the tree itself for the
// one operation the result may not have noted.

#include <limits>

#include <gtest/gtest.h>

#include "core/running/sync_runner.h"
#include "core/support/atomic_file.h"
#include "tests/support/planning_fixtures.h"
#include "tests/support/sync_world.h"

namespace quendral::testing {
namespace {

// Passed as the last known id when nothing was known before the batch. Then no node counts as new,
// whether its id is numeric or not.
constexpr std::int64_t unknown = std::numeric_limits<std::int64_t>::max();

// A creation whose sent title and URL equal the reference ones.
PendingCreation creation(std::string safariID, std::string title, std::optional<std::string> url, ChromeNodeRef parent) {
    return PendingCreation{std::move(safariID), title, url, std::move(parent), title, url};
}

// A folder made in Other, a bookmark in it, and a bookmark in the bar.
const TextMap<PendingCreation> pending{
    {"c0", creation("s0", "New", std::nullopt, ChromeNodeRef::existing("2"))},
    {"c1", creation("s1", "Inside", "https://inside.test/", ChromeNodeRef::created("c0"))},
    {"c2", creation("s2", "Bar page", "https://bar.test/", ChromeNodeRef::existing("1"))},
};
// The order the operations were sent in. The folder comes first, so its bookmark can be looked for
// inside the node found for it.
const TextMap<std::int64_t> positions{{"c0", 0}, {"c1", 1}, {"c2", 2}};

// A record whose reference side and browser side hold the same title and URL.
LinkRecord link(std::string chromeID, std::string title, std::optional<std::string> url, std::optional<double> date) {
    return LinkRecord{std::move(chromeID), title, url, title, url, date};
}

// Builds an ApplyResult as the browser keeps it: created refs mapped to browser ids, how many
// operations completed, what was written per node, and any failure text.
ApplyResult result(std::map<std::string, std::string> created, int completed,
                   std::map<std::string, WrittenNode> written = {}, std::optional<std::string> failure = std::nullopt) {
    ApplyResult made;
    made.created = std::move(created);
    made.completed = completed;
    made.written = std::move(written);
    made.failure = std::move(failure);
    return made;
}

// Runs the recovery over the shared pending set. By default only ids above 10 count as made by the
// batch, and no links are stored.
TextMap<LinkRecord> recover(const std::optional<ApplyResult>& kept, const ChromeBookmarks& tree,
                            const TextMap<LinkRecord>& links = {}, std::int64_t lastKnownID = 10) {
    return SyncRunner::recoverInFlight(pending, positions, lastKnownID, kept, TreeIndex(tree), links);
}

// One case with no kept result: the tree now, the stored links, the last id known before the
// batch, and the reference ids expected to be linked, with their nodes.
struct LostResultCase {
    const char* name;
    ChromeBookmarks tree;
    TextMap<LinkRecord> links;
    std::int64_t lastKnownID;
    std::map<std::string, std::string> linked;  // reference id to browser id
};

class RecoveryWithoutAResultTest : public ::testing::TestWithParam<LostResultCase> {};

// The browser restarted and kept nothing: each creation is looked for in the
// order sent, inside what an earlier one was found to have made.
TEST_P(RecoveryWithoutAResultTest, NewNodesHoldingWhatWasSentWhereItWasSentAreLinked) {
    // Each linked record takes its reference and sent fields from the pending creation and its
    // date from the node found.
    const LostResultCase& c = GetParam();
    TextMap<LinkRecord> records = recover(std::nullopt, c.tree, c.links, c.lastKnownID);
    std::map<std::string, std::string> linked;
    for (const auto& [referenceID, record] : records) linked.emplace(referenceID, record.chromeID);
    EXPECT_EQ(linked, c.linked);
    TreeIndex index(c.tree);
    for (const auto& [ref, made] : pending) {
        auto record = records.find(made.safariID);
        if (record == records.end()) continue;
        EXPECT_EQ(record->second, (LinkRecord{record->second.chromeID, made.safariTitle, made.safariURL, made.sentTitle,
                                              made.sentURL, index.find(record->second.chromeID)->dateAdded}));
    }
}

const std::map<std::string, std::string> allMade{{"s0", "11"}, {"s1", "12"}, {"s2", "13"}};

// Ids compare as numbers, so "10" is new after 9. A match must be of the same kind, under the
// expected parent, carry the sent title and URL, and not be named by a stored link. An older node
// ("4") already in the folder does not stop the match. When the folder is not found, its bookmark
// is not looked for at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecoveryWithoutAResultTest,
    ::testing::Values(
        LostResultCase{"AllMade",
                       profile({B("13", "Bar page", "https://bar.test/", 3)}, {F("11", "New", {B("12", "Inside", "https://inside.test/", 2)}, 1)}),
                       {}, 10, allMade},
        LostResultCase{"AFolderHoldingMoreThanWasMadeInIt",
                       profile({B("13", "Bar page", "https://bar.test/", 3)},
                               {F("11", "New", {B("4", "Moved in", "https://moved.test/"), B("12", "Inside", "https://inside.test/", 2)}, 1)}),
                       {}, 10, allMade},
        LostResultCase{"CutAfterTheFolder", profile({}, {F("11", "New", {}, 1)}), {}, 10, {{"s0", "11"}}},
        LostResultCase{"IDsComparedAsNumbers",
                       profile({B("12", "Bar page", "https://bar.test/", 3)}, {F("10", "New", {B("11", "Inside", "https://inside.test/", 2)}, 1)}),
                       {}, 9, {{"s0", "10"}, {"s1", "11"}, {"s2", "12"}}},
        LostResultCase{"KnownBeforeTheBatch",
                       profile({B("9", "Bar page", "https://bar.test/", 3)}, {F("7", "New", {B("8", "Inside", "https://inside.test/", 2)}, 1)}),
                       {}, 10, {}},
        // Which of two alike the batch made is unknown; nothing is placed in either.
        LostResultCase{"TwoAlikeLinkNothing",
                       profile({B("13", "Bar page", "https://bar.test/", 3)},
                               {F("11", "New", {B("12", "Inside", "https://inside.test/", 2)}, 1), F("14", "New", {}, 4)}),
                       {}, 10, {{"s2", "13"}}},
        LostResultCase{"AnotherKind", profile({F("13", "Bar page", {}, 3)}, {B("11", "New", "https://new.test/", 1)}), {}, 10, {}},
        LostResultCase{"AnotherPlace", profile({F("11", "New", {}, 1)}, {B("13", "Bar page", "https://bar.test/", 3)}), {}, 10, {}},
        LostResultCase{"AnotherTitleOrURL",
                       profile({B("13", "Bar Page", "https://bar.test/", 3)}, {F("11", "New", {B("12", "Inside", "https://inside.test/x", 2)}, 1)}),
                       {}, 10, {{"s0", "11"}}},
        LostResultCase{"ClaimedByAStoredLink",
                       profile({B("13", "Bar page", "https://bar.test/", 3)}, {F("11", "New", {B("12", "Inside", "https://inside.test/", 2)}, 1)}),
                       {{"x", link("11", "New", std::nullopt, 1)}}, 10, {{"s2", "13"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The kept result names each node directly. Its written entries override the sent title, URL and
// date, so s2 gets date 7 over the tree's 3. s1 has no written entry, so it keeps the sent values
// and takes the tree's date 2.
TEST(RecoverInFlightTest, CreatedItemsStillInTheTreeAreLinkedUnderTheirReferenceIDs) {
    ChromeBookmarks tree =
        profile({B("13", "Bar page", "https://bar.test/", 3)}, {F("11", "New", {B("12", "Inside", "https://inside.test/", 2)}, 1)});
    ApplyResult kept = result({{"c0", "11"}, {"c1", "12"}, {"c2", "13"}}, 3,
                              {{"11", WrittenNode{"New (stored)", std::nullopt, 1}}, {"13", WrittenNode{"Bar", "https://bar.test/#x", 7}}});

    TextMap<LinkRecord> records = recover(kept, tree);

    EXPECT_EQ(records, (TextMap<LinkRecord>{
                           {"s0", LinkRecord{"11", "New", std::nullopt, "New (stored)", std::nullopt, 1}},
                           {"s1", LinkRecord{"12", "Inside", "https://inside.test/", "Inside", "https://inside.test/", 2}},
                           {"s2", LinkRecord{"13", "Bar page", "https://bar.test/", "Bar", "https://bar.test/#x", 7}},
                       }));
}

// Node "13" from the result is no longer in the tree, so only the folder is linked.
TEST(RecoverInFlightTest, AnItemTheUserRemovedSinceIsNotLinked) {
    ChromeBookmarks tree = profile({}, {F("11", "New", {}, 1)});
    TextMap<LinkRecord> records = recover(result({{"c0", "11"}, {"c2", "13"}}, 2), tree);
    EXPECT_EQ(records.size(), 1u);
    EXPECT_EQ(records.count("s0"), 1u);
}

// One search case for c2: what the bar holds now, the stored links, the last known id, and the
// node expected to be linked, if any.
struct SearchCase {
    const char* name;
    std::vector<BookmarkNode> bar;  // what the bar holds now
    TextMap<LinkRecord> links;
    std::int64_t lastKnownID;
    std::optional<std::string> linked;  // the node c2 is linked to
};

class RecoverySearchTest : public ::testing::TestWithParam<SearchCase> {};

// The result noted the folder and its bookmark, and stopped before the bar page.
TEST_P(RecoverySearchTest, TheOperationAfterTheLastNotedOneIsLookedForInItsParent) {
    const SearchCase& c = GetParam();
    ChromeBookmarks tree = profile(c.bar, {F("11", "New", {B("12", "Inside", "https://inside.test/", 2)}, 1)});
    TextMap<LinkRecord> records = recover(result({{"c0", "11"}, {"c1", "12"}}, 2), tree, c.links, c.lastKnownID);
    auto found = records.find("s2");
    std::optional<std::string> linked = found == records.end() ? std::nullopt : std::optional(found->second.chromeID);
    EXPECT_EQ(linked, c.linked);
    if (found != records.end()) {
        // A found record takes its date 9 from the bar node.
        EXPECT_EQ(found->second, (LinkRecord{*c.linked, "Bar page", "https://bar.test/", "Bar page", "https://bar.test/", 9}));
    }
}

// The first fitting node in the bar wins, and ids up to 10 are old. Title, URL and kind must all
// match. A stored link claims a node when it has no date or the node's own date; a link dated 8
// against the node's 9 claims nothing. A non-numeric id counts as new only when a last known id
// was given.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecoverySearchTest,
    ::testing::Values(
        SearchCase{"NewWithTheSentTitleAndURL", {B("4", "Old", "https://old.test/", 0), B("13", "Bar page", "https://bar.test/", 9)}, {}, 10, "13"},
        SearchCase{"FirstMatchWins", {B("13", "Bar page", "https://bar.test/", 9), B("14", "Bar page", "https://bar.test/", 9)}, {}, 10, "13"},
        SearchCase{"KnownBeforeTheBatch", {B("10", "Bar page", "https://bar.test/", 9)}, {}, 10, std::nullopt},
        SearchCase{"AnotherTitle", {B("13", "Bar Page", "https://bar.test/", 9)}, {}, 10, std::nullopt},
        SearchCase{"AnotherURL", {B("13", "Bar page", "https://bar.test/x", 9)}, {}, 10, std::nullopt},
        SearchCase{"AFolder", {F("13", "Bar page", {}, 9)}, {}, 10, std::nullopt},
        SearchCase{"ClaimedByALinkWhoseDateAgrees",
                   {B("13", "Bar page", "https://bar.test/", 9)}, {{"x", link("13", "Bar page", "https://bar.test/", 9)}}, 10, std::nullopt},
        SearchCase{"ClaimedByALinkWithoutADate",
                   {B("13", "Bar page", "https://bar.test/", 9)}, {{"x", link("13", "Bar page", "https://bar.test/", std::nullopt)}}, 10, std::nullopt},
        SearchCase{"ALinkWhoseDateDisagreesClaimsNothing",
                   {B("13", "Bar page", "https://bar.test/", 9)}, {{"x", link("13", "Bar page", "https://bar.test/", 8)}}, 10, "13"},
        SearchCase{"ANonNumericIDIsNewWhenSomethingWasKnown", {B("n13", "Bar page", "https://bar.test/", 9)}, {}, 10, "n13"},
        SearchCase{"ANonNumericIDIsNotNewWhenNothingWasKnown", {B("n13", "Bar page", "https://bar.test/", 9)}, {}, unknown, std::nullopt},
        SearchCase{"NoNumericIDIsNewWhenNothingWasKnown", {B("13", "Bar page", "https://bar.test/", 9)}, {}, unknown, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// With nothing noted, the search starts at folder c0 in Other, which fits only while empty and
// without a URL.
TEST(RecoverInFlightTest, AFolderIsFoundOnlyEmptyAndWithoutAURL) {
    auto recoverFolder = [](std::vector<BookmarkNode> other) {
        return recover(result({}, 0), profile({}, std::move(other)));
    };
    EXPECT_EQ(recoverFolder({F("11", "New", {}, 1)}).at("s0").chromeID, "11");
    EXPECT_TRUE(recoverFolder({F("11", "New", {B("12", "x", "https://x.test/")}, 1)}).empty());
    EXPECT_TRUE(recoverFolder({B("11", "New", "https://new.test/", 1)}).empty());
}

// A noted c0 lets c1 be looked for inside node 11. In the second call only c1 is in the order, and
// with c0 unnoted there is no parent to search.
TEST(RecoverInFlightTest, AChildOfACreatedParentIsSoughtOnlyWhenTheParentIsKnown) {
    ChromeBookmarks tree = profile({}, {F("11", "New", {B("12", "Inside", "https://inside.test/", 2)}, 1)});
    EXPECT_EQ(recover(result({{"c0", "11"}}, 1), tree).at("s1").chromeID, "12");
    // The folder's creation was never noted: where to look is unknown.
    TextMap<LinkRecord> records = SyncRunner::recoverInFlight(pending, {{"c1", 0}}, 10, result({}, 0), TreeIndex(tree), {});
    EXPECT_TRUE(records.empty());
}

// The result noted c0 and c1 and then reported a failure, so c2 is not looked for even though a
// fitting node stands in the bar.
TEST(RecoverInFlightTest, AFailureInTheResultStopsOnlyTheSearch) {
    ChromeBookmarks tree = profile({B("13", "Bar page", "https://bar.test/", 9)}, {F("11", "New", {B("12", "Inside", "https://inside.test/", 2)}, 1)});
    TextMap<LinkRecord> records = recover(result({{"c0", "11"}, {"c1", "12"}}, 2, {}, "Invalid URL."), tree);
    EXPECT_EQ(records.size(), 2u);
    EXPECT_EQ(records.count("s2"), 0u);
}

// Stored links whose nodes appear in the written map take the written title, URL and date whole,
// even an absent URL, as "q" shows. Links with no written entry are left out of the result. A link
// naming a node this request created is replaced by the creation's record.
TEST(RecoverInFlightTest, LinksOfUpdatedNodesTakeWhatTheBrowserWrote) {
    ChromeBookmarks tree = profile({B("4", "Renamed", "https://moved.test/", 3), F("5", "Folder"), B("13", "Bar page", "https://bar.test/", 9)});
    TextMap<LinkRecord> links{
        {"p", LinkRecord{"4", "Old", "https://old.test/", "Old", "https://old.test/", 3}},
        {"q", LinkRecord{"5", "Folder", std::nullopt, "Folder", "https://never.test/", std::nullopt}},
        {"r", LinkRecord{"6", "Untouched", std::nullopt, "Untouched", std::nullopt, std::nullopt}},
        // A link that already names a node this request created is left to the creation.
        {"s2", LinkRecord{"13", "Stale", std::nullopt, "Stale", std::nullopt, std::nullopt}},
    };
    ApplyResult kept = result({{"c2", "13"}}, 5,
                              {{"4", WrittenNode{"Renamed", "https://moved.test/", 3}},
                               {"5", WrittenNode{"Folder 2", std::nullopt, std::nullopt}},
                               {"13", WrittenNode{"Bar page", "https://bar.test/", 9}}});

    TextMap<LinkRecord> records = recover(kept, tree, links);

    EXPECT_EQ(records.at("p"), (LinkRecord{"4", "Old", "https://old.test/", "Renamed", "https://moved.test/", 3}));
    EXPECT_EQ(records.at("q"), (LinkRecord{"5", "Folder", std::nullopt, "Folder 2", std::nullopt, std::nullopt}));
    EXPECT_EQ(records.count("r"), 0u);
    EXPECT_EQ(records.at("s2"), (LinkRecord{"13", "Bar page", "https://bar.test/", "Bar page", "https://bar.test/", 9}));
}

// The run's side: the record is asked about, settled and saved before
// anything else is decided, even when the run then waits for the user.
class RecoveryStepTest : public ::testing::Test {
protected:
    SyncWorld world{profile({}, {B("20", "Made", "https://made.test/", 5)})};
    SafariBookmarks safari = reference({}, {B("m", "Made", "https://made.test/")});

    // Saves the given profile as the only one in the state file, with an in-flight request "REQ"
    // that created "m" in Other.
    void storeInFlight(const SyncState::Profile& base) {
        SyncState::Profile stored = base;
        stored.inFlight = InFlightApply{"REQ", {{"c", creation("m", "Made", "https://made.test/", ChromeNodeRef::existing("2"))}}, {{"c", 0}}, 19};
        SyncStateStore(world.stateFile()).save(SyncState({{world.profileID, stored}}));
    }
};

TEST_F(RecoveryStepTest, TheKeptResultLinksTheItemsAndTheRecordGoesEvenWhenTheRunThenWaits) {
    // The fake browser hands back this result when asked about "REQ".
    world.browser.keepResult("REQ", result({{"c", "20"}}, 1));
    SyncState::Profile stored;
    stored.reference = "profile:elsewhere";  // built for another reference: ignored after the recovery
    storeInFlight(stored);

    // The run ends waiting for confirmation, yet its third and last request asked for the kept
    // result. The saved profile has lost its in-flight record, keeps its stored reference and
    // links "m" to "20".
    SyncResult result = world.run(safari);

    ASSERT_TRUE(result.outcome.as<SyncOutcome::NeedsConfirmation>());
    const std::vector<FakeProfileClient::Request>& requests = world.lastClient().requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].kind, FakeProfileClient::Kind::getApplyResult);
    EXPECT_EQ(requests[2].id, "REQ");
    std::optional<SyncState::Profile> saved = world.storedProfile();
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->inFlight);
    EXPECT_EQ(saved->reference, "profile:elsewhere");
    EXPECT_EQ(saved->links.at("m").chromeID, "20");
}

// With no kept result, the tree search links "m" to "20".
TEST_F(RecoveryStepTest, WithoutAResultTheRecordIsClearedAndWhatTheBatchMadeIsLinked) {
    SyncState::Profile stored;
    stored.targets = TargetFolders{"1", "2", false};
    stored.reference = "safari";
    storeInFlight(stored);
    std::optional<SyncState::Profile> recovered;  // as the recovery saved it

    // afterSave records only the first save, which is the recovery's, so it can be checked apart
    // from the final save.
    SyncResult result = world.run(safari, SyncConsent::none, [&](SyncRunner& runner, FakeProfileClient&) {
        runner.stateStore.afterSave = [&](const SyncState& state) {
            if (!recovered) recovered = state.profiles.at(world.profileID);
        };
    });

    EXPECT_EQ(result.outcome, SyncOutcome::upToDate());
    ASSERT_TRUE(recovered);
    EXPECT_FALSE(recovered->inFlight);
    EXPECT_EQ(recovered->links.at("m").chromeID, "20");
    EXPECT_EQ(world.storedProfile()->links.at("m").chromeID, "20");
}

// Interrupting the question about the kept result must leave the state file byte for byte as it
// was, in-flight record included.
TEST_F(RecoveryStepTest, AFailedQuestionLeavesTheRecordForTheNextRun) {
    storeInFlight(SyncState::Profile());
    std::string before = files::readFile(world.stateFile());
    EXPECT_THROW(world.run(safari, SyncConsent::none,
                           [](SyncRunner&, FakeProfileClient& client) {
                               client.beforeRequest = [](const FakeProfileClient::Request& request) {
                                   if (request.kind == FakeProfileClient::Kind::getApplyResult) throw Interrupted();
                               };
                           }),
                 Interrupted);
    EXPECT_EQ(files::readFile(world.stateFile()), before);
}

// A failed save is reported as a state-kind run error carrying the store's error, and the stored
// in-flight record survives for the next run.
TEST_F(RecoveryStepTest, AFailedSaveOfTheRecoveryLeavesTheRecord) {
    storeInFlight(SyncState::Profile());
    try {
        world.run(safari, SyncConsent::none, [](SyncRunner& runner, FakeProfileClient&) {
            runner.stateStore.beforeSave = [](const SyncState&) {
                throw SyncStateError(SyncStateError::Kind::writeFailed, "No space left on device");
            };
        });
        ADD_FAILURE() << "the run must fail";
    } catch (const SyncRunError& error) {
        EXPECT_EQ(error.kind, SyncRunError::Kind::state);
        EXPECT_EQ(error.stateError, SyncStateError(SyncStateError::Kind::writeFailed, "No space left on device"));
    }
    EXPECT_TRUE(world.storedProfile()->inFlight);
}

}  // namespace
}  // namespace quendral::testing
