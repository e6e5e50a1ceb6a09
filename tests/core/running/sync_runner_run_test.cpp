// The decisions of one run: which stored state counts, why it waits, what it
// does with browser-only items, what it stores before and after writing, and
// how each reply is folded in.

#include <gtest/gtest.h>

#include "core/support/atomic_file.h"
#include "tests/support/planning_fixtures.h"
#include "tests/support/sync_world.h"

namespace quendral::testing {
namespace {

using Kind = FakeProfileClient::Kind;
using Reason = ConfirmationRequest::Reason;
using IDs = std::set<std::string, CanonicalLess>;

// A link whose two sides agree: title and address are repeated in both pairs of fields, with the
// node's date.
LinkRecord link(std::string chromeID, std::string title, std::optional<std::string> url, std::optional<double> date) {
    return LinkRecord{std::move(chromeID), title, url, title, url, date};
}

// A profile synced against `reference` with these links.
SyncState::Profile synced(TextMap<LinkRecord> links, std::string reference = "safari") {
    // The stored entry of a synced profile: these links, target folders 1 and 2 without an
    // account, and the reference it was built against.
    SyncState::Profile stored;
    stored.links = std::move(links);
    stored.targets = TargetFolders{"1", "2", false};
    stored.reference = std::move(reference);
    return stored;
}

// Writes a state file holding only this profile's entry, replacing what was there.
void store(const SyncWorld& world, const SyncState::Profile& stored) {
    SyncStateStore(world.stateFile()).save(SyncState({{world.profileID, stored}}));
}

// The confirmation request the run waits on, or null when the outcome is not a wait.
const ConfirmationRequest* waiting(const SyncResult& result) {
    const auto* needs = result.outcome.as<SyncOutcome::NeedsConfirmation>();
    return needs ? &needs->request : nullptr;
}

// Calls `check` with the state file as it stands when each apply request arrives.
SyncWorld::Setup atEachApply(SyncWorld& world, std::function<void(const SyncState::Profile&, const FakeProfileClient::Request&)> check) {
    // Installs a beforeRequest hook that, for apply requests only, reads the state file and passes
    // this profile's entry with the request to check; the world is captured by reference, so it
    // must outlive the run, and ASSERT_TRUE returns only from the hook.
    return [&world, check](SyncRunner&, FakeProfileClient& client) {
        client.beforeRequest = [&world, check](const FakeProfileClient::Request& request) {
            if (request.kind != Kind::apply) return;
            std::optional<SyncState::Profile> stored = world.storedProfile();
            ASSERT_TRUE(stored);
            check(*stored, request);
        };
    };
}

// ---- Which stored state counts --------------------------------------------------

struct ReferenceCase {
    const char* name;
    std::optional<std::string> stored;
    bool counts;
};

class StoredReferenceTest : public ::testing::TestWithParam<ReferenceCase> {};

// The world's reference is the profile R, so only a stored entry built against profile:R counts;
// the stored entry carries a refused address to show whether its contents are used.
TEST_P(StoredReferenceTest, StateBuiltForAnotherReferenceIsIgnoredAndReplaced) {
    SyncWorld world(profile({B("10", "News", "https://news.test/", 1)}));
    world.reference = SyncReference::profile("R");
    SafariBookmarks safari = reference({B("n", "News", "https://news.test/")});
    SyncState::Profile stored = synced({});
    stored.reference = GetParam().stored;
    stored.rejectedURLs = {"https://news.test/"};
    store(world, stored);

    SyncResult result = world.run(safari);

    // A counting entry keeps its links and its refused address, so News counts as unsyncable and
    // nothing is asked.
    if (GetParam().counts) {
        EXPECT_EQ(result, (SyncResult{SyncOutcome::upToDate(), 1, 0, 0})) << "its refused address still counts";
        return;
    }
    // Any other entry is treated as no entry: the run waits for a first sync and saves nothing
    // before the answer.
    ASSERT_TRUE(waiting(result));
    EXPECT_EQ(waiting(result)->reason, Reason::firstSync);
    EXPECT_EQ(result.unsyncableBookmarks, 0) << "nothing of the old entry is used";
    EXPECT_EQ(world.storedProfile()->reference, GetParam().stored) << "nothing saved yet";

    // Confirming without removals replaces the entry: the new reference, no refused addresses,
    // News adopted onto node 10 and the bar's order recorded.
    EXPECT_EQ(world.run(safari, SyncConsent::confirming(*waiting(result), false)).outcome, SyncOutcome::upToDate());
    std::optional<SyncState::Profile> replaced = world.storedProfile();
    EXPECT_EQ(replaced->reference, "profile:R");
    EXPECT_TRUE(replaced->rejectedURLs.empty());
    EXPECT_EQ(replaced->links.at("n").chromeID, "10");
    ASSERT_TRUE(replaced->structure) << "a browser reference keeps the order of the linked items";
    EXPECT_EQ(replaced->structure->at("bar"), (std::vector<std::string>{"n"}));
}

// Safari, an absent reference, an empty profile ID and another profile all differ from profile:R;
// only the last case matches.
INSTANTIATE_TEST_SUITE_P(Cases, StoredReferenceTest,
                         ::testing::Values(ReferenceCase{"Safari", "safari", false},
                                           ReferenceCase{"Absent", std::nullopt, false},
                                           ReferenceCase{"ProfileWithoutID", "profile:", false},
                                           ReferenceCase{"AnotherProfile", "profile:Q", false},
                                           ReferenceCase{"TheSameProfile", "profile:R", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SyncRunTest, ATargetWithoutItsBarOrOtherRootCannotBePlanned) {
    // Runs a sync on the tree and returns the planning error it fails with, or nothing when it
    // does not fail.
    auto planningError = [](ChromeBookmarks tree) -> std::optional<SyncPlanningError> {
        SyncWorld world(tree);
        try {
            world.run(reference({}));
        } catch (const SyncRunError& error) {
            EXPECT_EQ(error.kind, SyncRunError::Kind::planning);
            return error.planningError;
        }
        return std::nullopt;
    };
    ChromeBookmarks barOnly = FakeBrowser::emptyProfile();
    // Drops Other, index 1.
    barOnly.roots.erase(barOnly.roots.begin() + 1);
    ChromeBookmarks mobileOnly = FakeBrowser::emptyProfile();
    // Drops the first two roots, bar and Other, and keeps the rest.
    mobileOnly.roots.erase(mobileOnly.roots.begin(), mobileOnly.roots.begin() + 2);
    EXPECT_EQ(planningError(barOnly), SyncPlanningError::missingChromeFolder(ChromeFolderType::other));
    // With both missing, the bar is the one named.
    EXPECT_EQ(planningError(mobileOnly), SyncPlanningError::missingChromeFolder(ChromeFolderType::bookmarksBar));
}

// A tree no browser holds: the index would keep one of the two nodes, and
// the plan would make the other's items again.
struct RepeatedIDCase {
    const char* name;
    std::function<void(ChromeBookmarks&)> repeat;
    std::string id;
};

class RepeatedIDTest : public ::testing::TestWithParam<RepeatedIDCase> {};

TEST_P(RepeatedIDTest, ATreeWithARepeatedIDIsRefusedBeforeAnythingIsWritten) {
    SyncWorld world(profile({B("10", "Maps", "https://maps.test/", 1), B("11", "News", "https://news.test/", 2)}));
    SyncState::Profile stored = synced({{"m", link("10", "Maps", "https://maps.test/", 1)},
                                        {"n", link("11", "News", "https://news.test/", 2)}});
    // The stored entry has an interrupted batch in flight; the refusal must come before even that
    // is settled, so the state file stays byte for byte the same.
    stored.inFlight = InFlightApply{"REQ", {}, {}, 11};
    store(world, stored);
    std::string before = files::readFile(world.stateFile());
    SafariBookmarks safari = reference({B("m", "Maps", "https://maps.test/"), B("n", "News", "https://news.test/"),
                                        F("b", "Bank", {B("d", "Docs", "https://docs.test/")})});

    try {
        // The run has no consent, and the client hands back the tree with the case's repeat added.
        world.run(safari, SyncConsent::none,
                  [](SyncRunner&, FakeProfileClient& client) { client.alterTree = GetParam().repeat; });
        ADD_FAILURE() << "the tree must be refused";
    } catch (const SyncRunError& error) {
        EXPECT_EQ(error.planningError, SyncPlanningError::duplicateChromeIdentifier(GetParam().id));
    }
    EXPECT_EQ(world.lastClient().requests().size(), 1u) << "nothing asked after the tree, nothing applied";
    EXPECT_TRUE(world.backups().empty());
    EXPECT_EQ(files::readFile(world.stateFile()), before) << "not even the interrupted batch is settled";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RepeatedIDTest,
    ::testing::Values(RepeatedIDCase{"TwoBookmarks",
                                     [](ChromeBookmarks& tree) {
                                         // A second node with ID 11, which News in the bar already
                                         // has.
                                         tree.roots[1].folder.children.push_back(B("11", "Bank", "https://bank.test/"));
                                     },
                                     "11"},
                      RepeatedIDCase{"AChildWithARootsID",
                                     [](ChromeBookmarks& tree) {
                                         // A folder in the bar with ID 2, the ID of a root.
                                         tree.roots[0].folder.children.push_back(F("2", "Bank"));
                                     },
                                     "2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SyncRunTest, FoldersThatNowSyncWithAnAccountWaitForTheUser) {
    // The stored targets were recorded without an account; the profile's roots now sync with one,
    // so the run waits with the new targets instead of writing.
    SyncWorld world(profile({B("10", "News", "https://news.test/", 1)}, {}, true));
    store(world, synced({{"n", link("10", "News", "https://news.test/", 1)}}));
    SyncResult result = world.run(reference({B("n", "News", "https://news.test/")}));
    ASSERT_TRUE(waiting(result));
    EXPECT_EQ(waiting(result)->reason, Reason::targetFoldersChanged);
    EXPECT_EQ(waiting(result)->targets, (TargetFolders{"1", "2", true}));
}

// An exception from the client that is not a run error passes through the runner as it was thrown.
TEST(SyncRunTest, AClientErrorReachesTheCallerUnchanged) {
    struct Offline : std::exception {};
    SyncWorld world(FakeBrowser::emptyProfile());
    EXPECT_THROW(world.run(reference({}), SyncConsent::none,
                           [](SyncRunner&, FakeProfileClient& client) {
                               client.beforeRequest = [](const FakeProfileClient::Request&) { throw Offline(); };
                           }),
                 Offline);
}

// ---- Most links lost ----------------------------------------------------------------

struct LostCase {
    const char* name;
    int trusted;
    int distrusted;
    int missing;
    bool contentChanged;
};

class LostLinksTest : public ::testing::TestWithParam<LostCase> {};

// Trusted links name their node; distrusted ones a node whose date is
// another; missing ones a node that is gone. A renamed copy of the item "e"
// is adopted by its address only when adoption is full.
TEST_P(LostLinksTest, MostLinksLostMeansTheContentChangedAndAdoptionBecomesFull) {
    const LostCase& c = GetParam();
    std::vector<BookmarkNode> bar;
    std::vector<BookmarkNode> items;
    TextMap<LinkRecord> links;
    // One counter starting at 10 builds the reference items, the bar nodes and the stored links,
    // so item n has reference ID rn, node ID n and date n.
    int next = 10;
    auto add = [&](int count, const char* kind) {
        for (int i = 0; i < count; ++i, ++next) {
            std::string n = std::to_string(next);
            std::string url = "https://" + n + ".test/";
            items.push_back(B("r" + n, "Item " + n, url));
            double date = next;
            if (std::string(kind) != "missing") bar.push_back(B(n, "Item " + n, url, date));
            // A missing item gets a link but no node; a distrusted one a link whose date is 1000
            // more than its node's.
            double linkedDate = std::string(kind) == "distrusted" ? date + 1000 : date;
            links.emplace("r" + n, link(n, "Item " + n, url, linkedDate));
        }
    };
    add(c.trusted, "trusted");
    add(c.distrusted, "distrusted");
    add(c.missing, "missing");
    // Extra has no link; its node carries the same address under another title.
    items.push_back(B("e", "Extra", "https://extra.test/"));
    bar.push_back(B("90", "Extra renamed", "https://extra.test/", 90));
    SyncWorld world(profile(bar));
    store(world, synced(links));

    SyncResult result = world.run(reference(items));

    // Five links with three lost count as changed content; six with three lost, or two with both
    // lost, do not, and then the run must not give that reason.
    if (!c.contentChanged) {
        EXPECT_FALSE(waiting(result) && waiting(result)->reason == Reason::chromeContentChanged);
        return;
    }
    ASSERT_TRUE(waiting(result));
    EXPECT_EQ(waiting(result)->reason, Reason::chromeContentChanged);
    // The second plan, with full adoption: the copy is renamed rather than
    // made anew; only the item whose node is gone is created.
    EXPECT_EQ(waiting(result)->summary.added, c.missing);
    EXPECT_EQ(waiting(result)->summary.updated, 1);
    EXPECT_EQ(world.storedProfile()->links, links) << "nothing saved";
}

INSTANTIATE_TEST_SUITE_P(Cases, LostLinksTest,
                         ::testing::Values(LostCase{"TwoDistrustedOneMissingTwoTrusted", 2, 2, 1, true},
                                           LostCase{"ThreeLostThreeTrusted", 3, 2, 1, false},
                                           LostCase{"TwoLostNoneTrusted", 0, 1, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// An inherited entry whose three links all name nodes the empty profile lacks: losing them does
// not turn a first sync into changed content.
TEST(SyncRunTest, AFirstSyncWithLostLinksStaysAFirstSync) {
    SyncWorld world(profile({}));
    SyncState::Profile stored = synced({{"a", link("50", "A", "https://a.test/", 1)},
                                        {"b", link("51", "B", "https://b.test/", 1)},
                                        {"c", link("52", "C", "https://c.test/", 1)}});
    stored.inherited = true;
    store(world, stored);
    SyncResult result = world.run(reference({B("a", "A", "https://a.test/"), B("b", "B", "https://b.test/"), B("c", "C", "https://c.test/")}));
    ASSERT_TRUE(waiting(result));
    EXPECT_EQ(waiting(result)->reason, Reason::firstSync);
}

// ---- Browser-only items ---------------------------------------------------------------

struct BrowserOnlyCase {
    const char* name;
    ChromeOnlyItems perfectSync;  // the runner's setting
    bool twoWay;
    bool removeCopies;            // the user's consent
    std::vector<std::string> bar;  // what stays in the bar
};

class BrowserOnlyItemsTest : public ::testing::TestWithParam<BrowserOnlyCase> {};

// The bar holds the linked "A", the user's own "Mine" and a copy of A's address.
TEST_P(BrowserOnlyItemsTest, PerfectSyncNeverRemovesWhatATwoWayTargetHoldsAlone) {
    const BrowserOnlyCase& c = GetParam();
    // A is linked to node 10, Mine has no counterpart, and node 12 is another bookmark with A's
    // address.
    SyncWorld world(profile({B("10", "A", "https://a.test/", 1), B("11", "Mine", "https://mine.test/", 2),
                             B("12", "A again", "https://a.test/", 3)}));
    world.chromeOnly = c.perfectSync;
    world.twoWay = c.twoWay;
    SyncState::Profile stored = synced({{"a", link("10", "A", "https://a.test/", 1)}});
    // The stored entry was two-way; each case sets whether this run is.
    stored.twoWay = true;
    store(world, stored);
    SyncConsent consent;
    // Consent to remove the browser's copies of reference items.
    consent.removeCopies = c.removeCopies;

    SyncResult result = world.run(reference({B("a", "A", "https://a.test/")}), consent);

    // No case waits: each run writes or keeps at once.
    EXPECT_FALSE(waiting(result));
    std::vector<std::string> bar;
    ChromeBookmarks tree = world.browser.tree();
    for (const BookmarkNode& node : tree.roots[0].folder.children) bar.push_back(node.id);
    EXPECT_EQ(bar, c.bar);
    EXPECT_EQ(world.storedProfile()->twoWay, c.twoWay) << "the flag survives only a two-way run";
    // When all three stay, the copy of A is reported as the one browser-only copy.
    if (bar.size() == 3) {
        EXPECT_EQ(result.chromeOnlyCopies, 1);
    }
}

// Perfect sync removes every browser-only item only one way; two-way it keeps them all, and only
// consent to remove copies takes node 12 away.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrowserOnlyItemsTest,
    ::testing::Values(BrowserOnlyCase{"KeptOneWay", ChromeOnlyItems::keep, false, false, {"10", "11", "12"}},
                      BrowserOnlyCase{"CopiesRemovedOneWay", ChromeOnlyItems::keep, false, true, {"10", "11"}},
                      BrowserOnlyCase{"PerfectSyncOneWay", ChromeOnlyItems::remove, false, false, {"10"}},
                      BrowserOnlyCase{"PerfectSyncIsNotNarrowedByCopies", ChromeOnlyItems::remove, false, true, {"10"}},
                      BrowserOnlyCase{"PerfectSyncTwoWay", ChromeOnlyItems::remove, true, false, {"10", "11", "12"}},
                      BrowserOnlyCase{"CopiesRemovedTwoWay", ChromeOnlyItems::remove, true, true, {"10", "11"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Nothing to write, and a failing backup -----------------------------------------

TEST(SyncRunTest, AnEmptyPlanSavesWithoutBackupOrApply) {
    // A is linked and A again shares its address; the stored entry approves a removal, refuses an
    // address and has adoption pending, and the reference holds A and the refused address.
    SyncWorld world(profile({B("10", "A", "https://a.test/", 1), B("11", "A again", "https://a.test/", 2)}));
    SyncState::Profile stored = synced({{"a", link("10", "A", "https://a.test/", 1)}});
    stored.approvedRemovals = {"10"};
    stored.rejectedURLs = {"https://refused.test/"};
    stored.pendingAdoption = true;
    store(world, stored);

    SyncResult result = world.run(reference({B("a", "A", "https://a.test/"), B("r", "Refused", "https://refused.test/")}));

    // Nothing to write, so up to date; the refused address is the unsyncable one.
    EXPECT_EQ(result, (SyncResult{SyncOutcome::upToDate(), 1, 0, 1}));
    EXPECT_EQ(world.lastApplies(), 0u);
    // No backup since nothing is written; the save still clears the approvals and pending
    // adoption, keeps the refused addresses and records the run's time.
    EXPECT_TRUE(world.backups().empty());
    std::optional<SyncState::Profile> saved = world.storedProfile();
    EXPECT_TRUE(saved->approvedRemovals.empty());
    EXPECT_EQ(saved->rejectedURLs, stored.rejectedURLs);
    EXPECT_FALSE(saved->pendingAdoption);
    EXPECT_EQ(saved->lastSync, world.now);
    EXPECT_EQ(saved->links.at("a").chromeID, "10");
}

TEST(SyncRunTest, AFailedBackupWritesNothing) {
    SyncWorld world(profile({B("10", "A", "https://a.test/", 1)}));
    store(world, synced({{"a", link("10", "A", "https://a.test/", 1)}}));
    // A file where the backup folder should be makes the backup fail; the run stops there with no
    // apply and the state file unchanged.
    files::writeAtomically(world.backupFolder(), "not a folder");
    std::string before = files::readFile(world.stateFile());

    try {
        world.run(reference({B("a", "A", "https://a.test/"), B("b", "B", "https://b.test/")}));
        ADD_FAILURE() << "the run must fail";
    } catch (const SyncRunError& error) {
        EXPECT_EQ(error.kind, SyncRunError::Kind::backup);
    }
    EXPECT_EQ(world.lastApplies(), 0u);
    EXPECT_EQ(files::readFile(world.stateFile()), before);
}

// ---- What is stored before the writes -------------------------------------------------

struct ApprovalCase {
    const char* name;
    int removed;
    int removalsUpTo;
    int approvedBefore;     // how many of the removed items the file already approves
    std::size_t approved;   // how many the file approves while the batches run
};

class ApprovedRemovalsTest : public ::testing::TestWithParam<ApprovalCase> {};

TEST_P(ApprovedRemovalsTest, RemovalsWithinTheConsentAreApprovedBeforeTheWrites) {
    const ApprovalCase& c = GetParam();
    std::vector<BookmarkNode> bar;
    std::vector<BookmarkNode> items;
    TextMap<LinkRecord> links;
    // Twenty linked items in the bar; the reference drops the first `removed` of them.
    for (int i = 10; i < 30; ++i) {
        std::string n = std::to_string(i);
        bar.push_back(B(n, "Item " + n, "https://" + n + ".test/", i));
        if (i >= 10 + c.removed) items.push_back(B("r" + n, "Item " + n, "https://" + n + ".test/"));
        links.emplace("r" + n, link(n, "Item " + n, "https://" + n + ".test/", i));
    }
    SyncWorld world(profile(bar));
    world.limits = SafetyLimits{1000, 1.0, 5, 1000, 1.0, 20};
    SyncState::Profile stored = synced(links);
    // The entry already approves the first approvedBefore removals, and node 99, which this run no
    // longer removes.
    for (int i = 0; i < c.approvedBefore; ++i) stored.approvedRemovals.push_back(std::to_string(10 + i));
    stored.approvedRemovals.push_back("99");  // no longer removed: drops out
    store(world, stored);
    SyncConsent consent;
    consent.removalsUpTo = c.removalsUpTo;

    std::size_t approved = 0;
    // At each apply the approvals stored so far are counted, and each must name one of the removed
    // nodes.
    SyncResult result = world.run(reference(items), consent, atEachApply(world, [&](const SyncState::Profile& now, const auto&) {
        approved = now.approvedRemovals.size();
        for (const std::string& id : now.approvedRemovals) EXPECT_LT(std::stoi(id), 10 + c.removed);
    }));

    // Every case applies all its removals; what differs is how many the file approves while
    // writing.
    EXPECT_EQ(result.outcome, SyncOutcome::applied({0, 0, 0, c.removed}));
    EXPECT_EQ(approved, c.approved);
}

// Twelve removed under a consent of twelve are all approved; thirteen exceed it, so only the one
// approved before is kept; with no consent, the two approved before stay approved.
INSTANTIATE_TEST_SUITE_P(Cases, ApprovedRemovalsTest,
                         ::testing::Values(ApprovalCase{"AsManyAsConsented", 12, 12, 0, 12},
                                           ApprovalCase{"MoreThanConsented", 13, 12, 1, 1},
                                           ApprovalCase{"NoConsent", 3, 0, 2, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SyncRunTest, TheProfileBeingWrittenHoldsTheFoldersTheReferenceAndEveryMatchedItem) {
    // A first sync that adopts "A" (renamed in the reference) and creates "B".
    SyncWorld world(profile({B("10", "A old", "https://a.test/", 1)}));
    world.reference = SyncReference::profile("R");
    SafariBookmarks safari = reference({B("a", "A", "https://a.test/"), B("b", "B", "https://b.test/")});
    // The first run waits for the first sync; the second confirms without removals and writes.
    SyncResult asked = world.run(safari);
    ASSERT_TRUE(waiting(asked));

    int checked = 0;
    world.run(safari, SyncConsent::confirming(*waiting(asked), false),
              atEachApply(world, [&](const SyncState::Profile& writing, const FakeProfileClient::Request& request) {
                  ++checked;
                  EXPECT_EQ(writing.targets, (TargetFolders{"1", "2", false}));
                  EXPECT_EQ(writing.reference, "profile:R");
                  EXPECT_TRUE(writing.pendingAdoption);
                  EXPECT_FALSE(writing.inherited);
                  // The reference's new title is not the node's yet: a stopped run writes it next time.
                  EXPECT_EQ(writing.links, (TextMap<LinkRecord>{{"a", link("10", "A old", "https://a.test/", 1)}}));
                  ASSERT_TRUE(writing.inFlight);
                  // The in-flight record names this very request, and its last known ID is 10,
                  // node A's.
                  EXPECT_EQ(writing.inFlight->requestID, request.id);
                  EXPECT_EQ(writing.inFlight->lastKnownID, 10);
              }));
    // One batch in all, so the check ran once.
    EXPECT_EQ(checked, 1);
}

// Roots whose IDs are not numbers: with no numeric ID in the tree, the last known ID before the
// batch is 0.
TEST(SyncRunTest, ATreeWithoutNumericIDsKnowsNoIDBeforeTheBatch) {
    ChromeBookmarks tree;
    tree.roots.push_back({F("bar", "Bar"), "bookmarks-bar", false});
    tree.roots.push_back({F("other", "Other"), "other", false});
    SyncWorld world(tree);
    SafariBookmarks safari = reference({B("a", "A", "https://a.test/")});
    SyncResult asked = world.run(safari);
    ASSERT_TRUE(waiting(asked));
    std::optional<std::int64_t> lastKnownID;
    world.run(safari, SyncConsent::confirming(*waiting(asked), false),
              atEachApply(world, [&](const SyncState::Profile& writing, const auto&) { lastKnownID = writing.inFlight->lastKnownID; }));
    EXPECT_EQ(lastKnownID, 0);
}

// ---- Replies folded in -------------------------------------------------------------

class ReplyTest : public ::testing::Test {
protected:
    // Synced: "A" in the bar.
    SyncWorld world{profile({B("10", "A", "https://a.test/", 1)})};
    SafariBookmarks safari = reference({B("a", "A", "https://a.test/")});

    // Each test starts synced, with A linked to node 10.
    void SetUp() override { store(world, synced({{"a", link("10", "A", "https://a.test/", 1)}})); }

    // Runs without consent and returns the run error it fails with, or nothing when it succeeds.
    std::optional<SyncRunError> failure(const SafariBookmarks& edited, const SyncWorld::Setup& setup = {}) {
        try {
            world.run(edited, SyncConsent::none, setup);
        } catch (const SyncRunError& error) {
            return error;
        }
        return std::nullopt;
    }
};

TEST_F(ReplyTest, ABatchWithoutCreationsIsRecordedWithNothingPending) {
    // A rename makes no new nodes, so the in-flight record has no pending creations or positions;
    // after the reply the link takes the new title.
    safari.favoritesBar.children[0].title = "A renamed";
    bool checked = false;
    world.run(safari, SyncConsent::none, atEachApply(world, [&](const SyncState::Profile& writing, const auto&) {
        checked = true;
        EXPECT_TRUE(writing.inFlight->pending.empty());
        EXPECT_TRUE(writing.inFlight->positions.empty());
    }));
    EXPECT_TRUE(checked);
    EXPECT_EQ(world.storedProfile()->links.at("a").chromeTitle, "A renamed");
}

TEST_F(ReplyTest, FewerOperationsRunThanSentFailsAfterSavingWhatRan) {
    // Five new bookmarks in one batch; the reply is cut to say three ran and loses the created IDs
    // of the rest.
    for (int i = 0; i < 5; ++i) {
        safari.favoritesBar.children.push_back(B("n" + std::to_string(i), "New " + std::to_string(i), "https://n" + std::to_string(i) + ".test/"));
    }
    std::optional<SyncRunError> error = failure(safari, [](SyncRunner&, FakeProfileClient& client) {
        client.alterReply = [&client](ApplyResult& reply) {
            // As if only the first three had run.
            const std::vector<ChromeOperation>& sent = client.requests().back().operations;
            reply.completed = 3;
            for (std::size_t i = 3; i < sent.size(); ++i) reply.created.erase(sent[i].as<ChromeOperation::Create>()->ref);
        };
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, SyncRunError::Kind::applyFailed);
    EXPECT_EQ(error->text, "only 3 of 5 operations ran");
    // The run fails, but what ran is saved: A's link plus the three created, and no batch left in
    // flight.
    std::optional<SyncState::Profile> saved = world.storedProfile();
    EXPECT_FALSE(saved->inFlight);
    EXPECT_EQ(saved->links.size(), 4u) << "A and the three that ran";
}

TEST_F(ReplyTest, AnAddressRefusedOnUpdateIsRememberedInTheReferenceSpelling) {
    // The browser refuses the address in both spellings; the reference uses the uppercase one, so
    // A's update fails with the browser's message.
    world.browser.refuseURL("https://refused.test/", FakeBrowser::Refusal::failure);
    world.browser.refuseURL("HTTPS://Refused.test", FakeBrowser::Refusal::failure);
    safari.favoritesBar.children[0].url = "HTTPS://Refused.test";
    std::optional<SyncRunError> error = failure(safari);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text, "Invalid URL.");
    // The refusal is stored in the reference's spelling, and the batch is no longer in flight.
    EXPECT_EQ(world.storedProfile()->rejectedURLs, (std::vector<std::string>{"HTTPS://Refused.test"}));
    EXPECT_FALSE(world.storedProfile()->inFlight);

    // Left out from now on: the bookmark's link ends and the browser's copy goes.
    EXPECT_EQ(world.run(safari).unsyncableBookmarks, 1);
}

TEST_F(ReplyTest, AnAddressStoredEmptyIsRefusedToo) {
    // The browser stores an empty address instead of failing, and both the update of A and the new
    // bookmark hit this.
    for (const char* url : {"HTTPS://Emptied.test/x", "https://emptied.test/x", "https://emptied.test/y"}) {
        world.browser.refuseURL(url, FakeBrowser::Refusal::emptyURL);
    }
    safari.favoritesBar.children[0].url = "https://emptied.test/y";
    safari.favoritesBar.children.push_back(B("n", "New", "HTTPS://Emptied.test/x"));

    SyncResult result = world.run(safari);

    // No error comes of it, but both addresses are stored as refused, in the reference's spelling.
    EXPECT_TRUE(result.outcome.as<SyncOutcome::Applied>());
    EXPECT_EQ(world.storedProfile()->rejectedURLs,
              (std::vector<std::string>{"HTTPS://Emptied.test/x", "https://emptied.test/y"}));
}

TEST_F(ReplyTest, AFailedFinalSaveLeavesTheStateOfTheLastReply) {
    // A new bookmark makes the run save three times, the third being the final save; failing there
    // leaves the second, after the reply: nothing in flight, B linked, no time of the last sync.
    safari.favoritesBar.children.push_back(B("b", "B", "https://b.test/"));
    int saves = 0;
    std::optional<SyncRunError> error = failure(safari, [&](SyncRunner& runner, FakeProfileClient&) {
        runner.stateStore.beforeSave = [&](const SyncState&) {
            if (++saves == 3) throw SyncStateError(SyncStateError::Kind::writeFailed, "No space left on device");
        };
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, SyncRunError::Kind::state);
    std::optional<SyncState::Profile> saved = world.storedProfile();
    EXPECT_FALSE(saved->inFlight);
    EXPECT_EQ(saved->links.count("b"), 1u);
    EXPECT_FALSE(saved->lastSync) << "the final save did not happen";
    // The next run finds the profile up to date from that state.
    EXPECT_EQ(world.run(safari).outcome, SyncOutcome::upToDate());
}

}  // namespace
}  // namespace quendral::testing
