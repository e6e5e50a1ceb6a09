// The push of a two-way target's own changes into a reference profile, with a
// one-way target beside it: what the push writes, what it keeps of the links,
// when it waits, and what the targets' own syncs make of it afterwards.

#include <gtest/gtest.h>

#include "core/model/sync_state_store.h"
#include "core/support/atomic_file.h"
#include "tests/support/planning_fixtures.h"
#include "tests/support/stopper.h"
#include "tests/support/two_way_world.h"

namespace quendral::testing {
namespace {

using Kind = FakeProfileClient::Kind;
using Reason = ConfirmationRequest::Reason;
using Outcome = TowardReferenceOutcome;

// The ids of the world's two targets: T is added able to push back to the reference, and U only
// receives from it.
const std::string T = "Two-way";
const std::string U = "One-way";

// Builds the reference that most tests use. The bar holds News, then the folder Work with Mail,
// Docs and Wiki, then Shop. Other holds the folder Reading with Essay and Poem, then Bank. Fixed
// ids 500 to 509 let tests address reference nodes directly, as 506 does for Reading.
ChromeBookmarks referenceProfile() {
    return profile(
        {B("500", "News", "https://news.test/"),
         F("501", "Work",
           {B("502", "Mail", "https://mail.test/"), B("503", "Docs", "https://docs.test/"),
            B("504", "Wiki", "https://wiki.test/")}),
         B("505", "Shop", "https://shop.test/")},
        {F("506", "Reading", {B("507", "Essay", "https://essay.test/"), B("508", "Poem", "https://poem.test/")}),
         B("509", "Bank", "https://bank.test/")});
}

// The bookmarks-bar or Other root of a tree.
const BookmarkNode& rootOf(const ChromeBookmarks& tree, ChromeFolderType type) { return tree.root(type)->folder; }

// How many nodes of the tree carry this title (and this URL, when given).
int count(const ChromeBookmarks& tree, const std::string& title, const std::optional<std::string>& url = std::nullopt) {
    // Every node is visited by id, so a title in any root or folder counts. With no URL given, any
    // address matches, so count(r, "Maps") counts bookmarks and folders alike.
    int found = 0;
    for (const auto& [id, node] : nodesByID(tree)) {
        if (node->title == title && (!url || node->url == url)) ++found;
    }
    return found;
}

// The id of the node with this title (the first met).
std::string idOf(const ChromeBookmarks& tree, const std::string& title) {
    // When no node matches, the test is marked failed and the caller goes on with an empty id.
    for (const auto& [id, node] : nodesByID(tree)) {
        if (node->title == title) return id;
    }
    ADD_FAILURE() << "no " << title;
    return "";
}

// Rewrites the stored entry of a profile.
void editStored(const TwoWayWorld& world, const std::string& profile,
                const std::function<void(std::optional<SyncState::Profile>&)>& edit) {
    // Loads the whole state file, edits one profile's entry through an optional, and always saves
    // the state back, even when the edit changed nothing.
    SyncStateStore store(world.stateFile());
    SyncState state = store.load();
    std::optional<SyncState::Profile> entry;
    if (auto found = state.profiles.find(profile); found != state.profiles.end()) entry = found->second;
    edit(entry);
    // The entry is erased first and inserted again only if it survived, so resetting the optional
    // removes the profile's entry entirely, as the "no stored entry" case needs.
    state.profiles.erase(profile);
    if (entry) state.profiles.insert_or_assign(profile, *entry);
    store.save(state);
}

// The browser of a profile holding a tree edited from its own.
void editTree(TwoWayWorld& world, const std::string& profile, const std::function<void(ChromeBookmarks&)>& edit) {
    // The tree is copied out, edited and handed to a new FakeBrowser, so anything else the old
    // fake held, such as a refusal set with refuseURL, goes with it. The failed-batch test resets
    // the reference the same way.
    ChromeBookmarks tree = world.browser(profile).tree();
    edit(tree);
    world.browser(profile) = FakeBrowser(tree, testCanonicalURL);
}

// A world with the reference above, the target T able to push, and the one-way target U. Each is
// synced once from an empty profile, so both hold a copy of the reference and T has stored links.
// The same setup in PushLimitsTest shows that T's entry is not yet two-way at this point.
class PushScenarioTest : public ::testing::Test {
protected:
    TwoWayWorld world{referenceProfile()};

    void SetUp() override {
        world.addTarget(T, FakeBrowser::emptyProfile(), true);
        world.addTarget(U, FakeBrowser::emptyProfile(), false);
        // An ASSERT in SetUp ends the test before its body when either first sync is not applied.
        ASSERT_TRUE(world.runConfirmed(T).outcome.as<SyncOutcome::Applied>());
        ASSERT_TRUE(world.runConfirmed(U).outcome.as<SyncOutcome::Applied>());
    }

    FakeBrowser& target() { return world.browser(T); }
    FakeBrowser& reference() { return world.browser(TwoWayWorld::referenceID); }
};

TEST_F(PushScenarioTest, AFolderAddedInTheTwoWayTargetReachesTheReferenceOnceAndThenTheOtherTarget) {
    target().apply({ChromeOperation::create("f", ChromeNodeRef::existing("1"), 1, "Trips"),
                    ChromeOperation::create("b1", ChromeNodeRef::created("f"), 0, "Flights", "https://flights.test/"),
                    ChromeOperation::create("b2", ChromeNodeRef::created("f"), 1, "Hotels", "https://hotels.test/"),
                    ChromeOperation::create("b3", ChromeNodeRef::created("f"), 2, "Trains", "https://trains.test/")});
    // The state file is kept as raw text, so the check below proves that a push waiting for
    // confirmation writes nothing to it at all.
    std::string stateBefore = files::readFile(world.stateFile());

    // Pushing T for the first time needs the user's consent to make it two-way. The summary counts
    // the folder and its three bookmarks as four creations.
    Outcome asked = world.push(T);
    const auto* waiting = asked.as<Outcome::NeedsConfirmation>();
    ASSERT_TRUE(waiting) << ::testing::PrintToString(asked);
    EXPECT_EQ(waiting->request.reason, Reason::twoWayStart);
    EXPECT_TRUE(waiting->request.towardReference);
    EXPECT_EQ(waiting->request.summary, (SyncSummary{4, 0, 0, 0}));
    EXPECT_EQ(files::readFile(world.stateFile()), stateBefore) << "nothing saved";
    EXPECT_TRUE(world.backups(TwoWayWorld::referenceID).empty());
    EXPECT_TRUE(world.lastReferenceClient()->requests(Kind::apply).empty());

    // The consent is built from the very request just returned. The push then applies what that
    // request summarised and marks T two-way.
    Outcome applied = world.push(T, SyncConsent::confirming(waiting->request, false));
    EXPECT_EQ(applied, Outcome::applied(SyncSummary{4, 0, 0, 0}));
    ChromeBookmarks r = reference().tree();
    EXPECT_EQ(count(r, "Trips"), 1);
    EXPECT_EQ(count(r, "Hotels", "https://hotels.test/"), 1);
    EXPECT_EQ(contentMismatch(r, target().tree()), "");
    EXPECT_TRUE(world.stored(T)->twoWay);
    // The push writes toward the reference only; the target client sees no apply request.
    EXPECT_TRUE(world.lastTargetClient().requests(Kind::apply).empty()) << "the target is only read";

    // T's own sync afterwards is expected to find nothing to do, because the push has already
    // linked the new nodes.
    SyncResult own = world.run(T);
    EXPECT_EQ(own.outcome, SyncOutcome::upToDate());
    EXPECT_TRUE(world.lastTargetClient().requests(Kind::apply).empty());

    // U gets the four new nodes only through its own sync from the reference, and its tree then
    // matches the reference exactly.
    SyncResult other = world.run(U);
    EXPECT_EQ(other.outcome, SyncOutcome::applied(SyncSummary{4, 0, 0, 0}));
    EXPECT_EQ(contentMismatch(r, world.browser(U).tree()), "");

    // Now that the edit is in the reference, a second push has nothing to send.
    EXPECT_EQ(world.push(T), Outcome::unchanged());
}

TEST_F(PushScenarioTest, EditsOfTheTargetAndOfTheReferenceBothStandAndEveryProfileEndsEqual) {
    // T's own ids are looked up by title from its tree rather than assumed.
    ChromeBookmarks t = target().tree();
    target().apply(
        {ChromeOperation::update(idOf(t, "Mail"), "Email", std::nullopt),
         ChromeOperation::move(idOf(t, "Shop"), ChromeNodeRef::existing(idOf(t, "Work")), 0),
         ChromeOperation::remove(idOf(t, "Essay"), false),
         ChromeOperation::create("n", ChromeNodeRef::existing(idOf(t, "Reading")), 1, "Novel", "https://novel.test/")});
    // A concurrent edit in the reference, on an item T leaves alone, which the push must keep.
    reference().apply({ChromeOperation::update("503", "Documents", std::nullopt)});

    Outcome pushed = world.pushConfirmed(T);
    // One of each kind is counted: the creation of Novel, the rename of Mail to Email, the move of
    // Shop into Work and the removal of Essay. The reference's own rename of Docs is not counted.
    EXPECT_EQ(pushed, Outcome::applied(SyncSummary{1, 1, 1, 1}));
    ChromeBookmarks r = reference().tree();
    EXPECT_EQ(count(r, "Email"), 1);
    EXPECT_EQ(count(r, "Mail"), 0);
    EXPECT_EQ(count(r, "Documents"), 1) << "the reference's own edit stands";
    EXPECT_EQ(count(r, "Essay"), 0);
    EXPECT_EQ(count(r, "Novel"), 1);
    // Once Shop leaves the bar, the bar reads News, Work, so children[1] is Work and its first
    // child is now Shop.
    EXPECT_EQ(rootOf(r, ChromeFolderType::bookmarksBar).children[1].children[0].title, "Shop");

    // T's own sync brings back only the reference's rename of Docs to Documents, one update.
    EXPECT_EQ(world.run(T).outcome, SyncOutcome::applied(SyncSummary{0, 1, 0, 0})) << "the reference's edit";
    // U receives all of it: Novel created, Email and Documents as two updates, Shop moved and
    // Essay removed.
    EXPECT_EQ(world.run(U).outcome, SyncOutcome::applied(SyncSummary{1, 2, 1, 1}));
    EXPECT_EQ(contentMismatch(r, target().tree()), "");
    EXPECT_EQ(contentMismatch(r, world.browser(U).tree()), "");

    // Three idle checks close the test: every profile already agrees, so nothing is pushed or
    // applied.
    EXPECT_EQ(world.push(T), Outcome::unchanged());
    EXPECT_EQ(world.run(T).outcome, SyncOutcome::upToDate());
    EXPECT_EQ(world.run(U).outcome, SyncOutcome::upToDate());
}

TEST_F(PushScenarioTest, APushReadsTheReferenceThenTheTargetAndBacksUpTheReferenceAlone) {
    ChromeBookmarks before = reference().tree();
    // Any change will do here; it only makes the push reach the point of asking.
    target().apply({ChromeOperation::create("x", ChromeNodeRef::existing("2"), 0, "Maps", "https://maps.test/")});
    // A push that stops to ask has read each tree once and made no other request of either client.
    ASSERT_TRUE(world.push(T).as<Outcome::NeedsConfirmation>());
    std::vector<Kind> referenceKinds, targetKinds;
    for (const auto& request : world.lastReferenceClient()->requests()) referenceKinds.push_back(request.kind);
    for (const auto& request : world.lastTargetClient().requests()) targetKinds.push_back(request.kind);
    EXPECT_EQ(referenceKinds, (std::vector<Kind>{Kind::getTree}));
    EXPECT_EQ(targetKinds, (std::vector<Kind>{Kind::getTree}));

    // The confirmed push writes only the reference, so only the reference gets a new backup,
    // holding its tree as it stood before the push.
    ASSERT_TRUE(world.pushConfirmed(T).as<Outcome::Applied>());
    std::vector<std::filesystem::path> backups = world.backups(TwoWayWorld::referenceID);
    ASSERT_EQ(backups.size(), 1u);
    BackupStore store(world.backupFolder());
    EXPECT_EQ(store.load(backups[0]), before);
    EXPECT_FALSE(store.safariBackup(backups[0])) << "no companion";
    // T's one backup comes from its first sync in SetUp; the push adds none for it.
    EXPECT_TRUE(world.backups(T).size() == 1u) << "only the target's own first sync backed it up";
}

// One row of a table-driven test: a change applied to a copy of the world, the outcome expected of
// the push that follows, and whether that push reads both trees.
struct PushCase {
    const char* name;
    std::function<void(TwoWayWorld&)> change;
    Outcome expected;  // or, with `proceeds`, anything but waitsForSync
    // False where the push must decide from the stored entry alone, before either client is asked
    // for a tree.
    bool treesRead = true;
    // When true, `expected` is ignored and the push only has to do something other than wait for
    // T's own sync.
    bool proceeds = false;
};

TEST_F(PushScenarioTest, APushWaitsForTheTargetsOwnSyncUnlessItsLinksStillHold) {
    // Two computer identities for the marker cases; below, only whether their ids are equal
    // matters.
    const MacIdentity desk{"0a1b2c3d", "Desk"};
    const MacIdentity attic{"9f8e7d6c", "Attic"};
    // Turns an edit of T's stored entry into a change of the world. It dereferences the entry, so
    // it relies on the entry left by the first sync in SetUp.
    auto storedAs = [](std::function<void(SyncState::Profile&)> edit) {
        return [edit](TwoWayWorld& w) { editStored(w, T, [&](auto& entry) { edit(*entry); }); };
    };
    // The target's roots sync with an account, as stored; markers of `first` then this computer.
    auto accountSynced = [&](std::optional<MacIdentity> first, std::optional<MacIdentity> self) {
        return [=](TwoWayWorld& w) {
            editTree(w, T, [&](ChromeBookmarks& tree) {
                tree.roots[0].syncing = true;
                tree.roots[1].syncing = true;
                // There is one marker when `first` and this computer are the same, and two
                // markers, `first` before this computer, when they differ.
                if (first) tree.roots[1].folder.children.push_back(F("900", WriterMarker::title(*first), {}, 1.0));
                if (self && !(first && first->id == self->id)) {
                    tree.roots[1].folder.children.push_back(F("901", WriterMarker::title(*self), {}, 2.0));
                }
            });
            // The stored targets already record account syncing, so the markers decide these
            // cases. The flag is set through the stored folders, which must exist.
            editStored(w, T, [](auto& entry) { entry->targets->syncsWithAccount = true; });
            // With no identity, this computer is unknown; one case expects the markers to be
            // ignored then and the push not to wait.
            w.thisMac = self;
        };
    };
    // Of the stored links, `lost` no longer name their node (another date) and `kept` still do.
    auto links = [](int lost, int kept) {
        // Walks the stored links in map order. The first `lost` get a date of 1.0, so they no
        // longer match their node; the first lost+kept links are kept and all the rest are
        // dropped. The entry is left with exactly lost+kept links.
        return [=](TwoWayWorld& w) {
            editStored(w, T, [&](auto& entry) {
                TextMap<LinkRecord> chosen;
                int i = 0;
                for (auto& [id, link] : entry->links) {
                    if (i < lost) link.chromeDateAdded = 1.0;
                    if (i++ < lost + kept) chosen.insert_or_assign(id, link);
                }
                entry->links = chosen;
            });
        };
    };
    // Each row gives a name, a change, the expected outcome and then treesRead. The first nine
    // rows edit only T's stored entry and expect a wait without either tree being read. The
    // remaining rows change a tree or the links and read both trees.
    std::vector<PushCase> cases{
        {"no stored entry", [](TwoWayWorld& w) { editStored(w, T, [](auto& entry) { entry.reset(); }); },
         Outcome::waitsForSync(), false},
        {"no stored folders", storedAs([](auto& entry) { entry.targets.reset(); }), Outcome::waitsForSync(), false},
        {"an apply in flight", storedAs([](auto& entry) {
             // A stored apply in flight, with next to nothing recorded in it, is enough for the
             // wait expected here.
             entry.inFlight = InFlightApply{"A", {}, {}, 0};
         }),
         Outcome::waitsForSync(), false},
        {"an inherited state", storedAs([](auto& entry) { entry.inherited = true; }), Outcome::waitsForSync(), false},
        {"items still to adopt", storedAs([](auto& entry) { entry.pendingAdoption = true; }), Outcome::waitsForSync(),
         false},
        {"synced against Safari", storedAs([](auto& entry) { entry.reference = "safari"; }), Outcome::waitsForSync(),
         false},
        {"no stored reference", storedAs([](auto& entry) { entry.reference.reset(); }), Outcome::waitsForSync(), false},
        {"another reference profile", storedAs([](auto& entry) { entry.reference = "profile:Other"; }),
         Outcome::waitsForSync(), false},
        {"a reference that does not read", storedAs([](auto& entry) { entry.reference = "profile:"; }),
         Outcome::waitsForSync(), false},
        {"the target's folders now sync with an account",
         [](TwoWayWorld& w) { editTree(w, T, [](ChromeBookmarks& tree) { tree.roots[1].syncing = true; }); },
         Outcome::waitsForSync()},
        {"the target has no Other bookmarks",
         [](TwoWayWorld& w) {
             // Erasing the second root leaves T with no Other bookmarks root.
             editTree(w, T, [](ChromeBookmarks& tree) { tree.roots.erase(tree.roots.begin() + 1); });
         },
         Outcome::waitsForSync()},
        {"another computer writes the target", accountSynced(attic, desk), Outcome::waitsForSync()},
        {"this computer writes the target", accountSynced(desk, desk), Outcome::unchanged()},
        {"markers are not read without this computer's identity", accountSynced(attic, std::nullopt),
         Outcome::unchanged()},
        {"a target item with an id the merge reserves",
         [](TwoWayWorld& w) {
             editTree(w, T, [](ChromeBookmarks& tree) {
                 // The case expects a bookmark whose id is "bar" in T's tree to make the push
                 // wait.
                 tree.roots[0].folder.children.push_back(B("bar", "Odd", "https://odd.test/"));
             });
         },
         Outcome::waitsForSync()},
        {"3 links lost, 2 kept", links(3, 2), Outcome::waitsForSync()},
        {"3 links lost, 3 kept", links(3, 3), {}, true, true},
        {"2 links lost, none kept", links(2, 0), {}, true, true},
    };
    // Each case starts from a copy of the fixture's world, so no change leaks into the next. In
    // the links rows, three lost against two kept waits, but three against three does not, and
    // neither does two lost with none kept.
    for (const PushCase& c : cases) {
        SCOPED_TRACE(c.name);
        TwoWayWorld w(world);
        c.change(w);
        std::string stateBefore = files::readFile(w.stateFile());
        Outcome outcome = w.push(T);
        if (c.proceeds) {
            EXPECT_FALSE(outcome.as<Outcome::WaitsForSync>());
        } else {
            EXPECT_EQ(outcome, c.expected);
        }
        // Saved state is compared only when the push did not end unchanged. An unchanged first
        // push may still save, because it marks T two-way (see PushLimitsTest).
        if (!outcome.as<Outcome::Unchanged>()) {
            EXPECT_EQ(files::readFile(w.stateFile()), stateBefore);
        }
        // When trees are read there is exactly one request on each client, the tree read, and none
        // otherwise; no waiting push reaches an apply.
        EXPECT_EQ(w.lastReferenceClient()->requests().size(), c.treesRead ? 1u : 0u);
        EXPECT_EQ(w.lastTargetClient().requests().size(), c.treesRead ? 1u : 0u);
    }
}

TEST_F(PushScenarioTest, ARemovalTheBrowserSkippedIsNotCountedAndKeepsItsLink) {
    // A push with no edits makes T two-way first, so the push below needs no consent.
    ASSERT_EQ(world.push(T), Outcome::unchanged());
    // Reading is removed with its children, and the removal names Essay and Poem as its children.
    target().apply({ChromeOperation::remove(idOf(target().tree(), "Reading"), true,
                                            {idOf(target().tree(), "Essay"), idOf(target().tree(), "Poem")})});
    // Something new lands in the reference's folder before the removal reaches it.
    auto addFirst = [this](SyncRunner&, FakeProfileClient&, FakeProfileClient* referenceClient) {
        // The hook runs before every request of the reference client but acts only on the apply.
        // So Ode lands in Reading (506) after the push has already read the older tree.
        referenceClient->beforeRequest = [this](const FakeProfileClient::Request& request) {
            if (request.kind != Kind::apply) return;
            reference().apply(
                {ChromeOperation::create("new", ChromeNodeRef::existing("506"), 0, "Ode", "https://ode.test/")});
        };
    };
    // The summary is all zeros: the browser left Reading in place, and a skipped removal is not
    // counted.
    EXPECT_EQ(world.push(T, SyncConsent::none, addFirst), Outcome::applied(SyncSummary{0, 0, 0, 0}));
    EXPECT_EQ(count(reference().tree(), "Reading"), 1);
    // The removal was still sent, as the single operation of the apply.
    EXPECT_EQ(world.lastReferenceClient()->requests(Kind::apply).at(0).operations.size(), 1u);
    // The link of Reading (506) stays, because Reading is still there.
    EXPECT_TRUE(world.stored(T)->links.count("506") > 0);
}

TEST_F(PushScenarioTest, AFailedBatchKeepsWhatEarlierRepliesLinkedAndTheNextPushFinishesWithoutCopies) {
    // At most two operations per batch, so the four creations go out in two apply requests.
    world.batchLimits = BatchLimits{BatchLimits::standard.maxBytes, 2};
    target().apply({ChromeOperation::create("f", ChromeNodeRef::existing("2"), 0, "Trips"),
                    ChromeOperation::create("b1", ChromeNodeRef::created("f"), 0, "Flights", "https://flights.test/"),
                    ChromeOperation::create("b2", ChromeNodeRef::created("f"), 1, "Hotels", "https://hotels.test/"),
                    ChromeOperation::create("b3", ChromeNodeRef::created("f"), 2, "Trains", "https://trains.test/")});
    // The reference fails the Trains bookmark, so the push throws during an apply.
    reference().refuseURL("https://trains.test/", FakeBrowser::Refusal::failure);
    Outcome asked = world.push(T);
    ASSERT_TRUE(asked.as<Outcome::NeedsConfirmation>());
    // This consent is used for both attempts. The retry below is covered by it even though only
    // one creation is left.
    SyncConsent consent = SyncConsent::confirming(asked.as<Outcome::NeedsConfirmation>()->request, false);
    try {
        world.push(T, consent);
        ADD_FAILURE() << "the push went through";
    } catch (const SyncRunError& error) {
        EXPECT_EQ(error.kind, SyncRunError::Kind::applyFailed);
        EXPECT_EQ(error.text, "Invalid URL.");
    }
    // Both batches were sent before the failure ended the push.
    EXPECT_EQ(world.lastReferenceClient()->requests(Kind::apply).size(), 2u);
    std::optional<SyncState::Profile> stored = world.stored(T);
    // A first push that fails does not make T two-way.
    EXPECT_FALSE(stored->twoWay);
    ChromeBookmarks r = reference().tree();
    // Each node the reference gained, Hotels included, has a link naming the node of T it came
    // from.
    for (const std::string title : {"Trips", "Flights", "Hotels"}) {
        std::string id = idOf(r, title);
        ASSERT_TRUE(stored->links.count(id) > 0) << title;
        EXPECT_EQ(stored->links.at(id).chromeID, idOf(target().tree(), title));
    }

    // A fresh fake over the same tree no longer refuses Trains.
    reference() = FakeBrowser(reference().tree(), testCanonicalURL);
    // The retry creates only Trains. The nodes already linked are not sent again, so no copies
    // appear.
    EXPECT_EQ(world.push(T, consent), Outcome::applied(SyncSummary{1, 0, 0, 0}));
    r = reference().tree();
    for (const std::string title : {"Trips", "Flights", "Hotels", "Trains"}) EXPECT_EQ(count(r, title), 1) << title;
    EXPECT_TRUE(world.stored(T)->twoWay);
    EXPECT_EQ(world.run(T).outcome, SyncOutcome::upToDate());
}

// An error type of the test's own, unrelated to SyncRunError, thrown from a client hook.
struct OwnError {
    std::string text;
};

TEST_F(PushScenarioTest, ARequestsOwnErrorReachesTheCallerUnchanged) {
    // The test runs once with the reference's client failing and once with the target's.
    for (bool ofReference : {true, false}) {
        auto failing = [ofReference](SyncRunner&, FakeProfileClient& targetClient, FakeProfileClient* referenceClient) {
            FakeProfileClient& client = ofReference ? *referenceClient : targetClient;
            // Throws before that client's first request, whatever kind it is.
            client.beforeRequest = [](const FakeProfileClient::Request&) { throw OwnError{"gone"}; };
        };
        try {
            world.push(T, SyncConsent::none, failing);
            ADD_FAILURE() << "no error";
        } catch (const OwnError& error) {
            // The error reaches the caller as thrown, not wrapped in a SyncRunError.
            EXPECT_EQ(error.text, "gone");
        }
    }
}

TEST_F(PushScenarioTest, ATreeWithARepeatedIDOnEitherSideIsRefusedBeforeAnythingIsWritten) {
    // A real edit of T gives the push something to do, so only the repeated id can stop it.
    target().apply({ChromeOperation::create("x", ChromeNodeRef::existing("1"), 0, "Mine", "https://mine.test/")});
    std::string stateBefore = files::readFile(world.stateFile());
    for (bool ofReference : {true, false}) {
        SCOPED_TRACE(ofReference ? "the reference's tree" : "the target's tree");
        auto repeating = [ofReference](SyncRunner&, FakeProfileClient& target, FakeProfileClient* reference) {
            FakeProfileClient& client = ofReference ? *reference : target;
            // The altered tree gets a folder with the id "1", which another node of the same tree
            // already carries.
            client.alterTree = [](ChromeBookmarks& tree) { tree.roots[1].folder.children.push_back(F("1", "Copy")); };
        };
        try {
            world.push(T, SyncConsent::none, repeating);
            ADD_FAILURE() << "the tree must be refused";
        } catch (const SyncRunError& error) {
            // The error names the repeated id.
            EXPECT_EQ(error.planningError, SyncPlanningError::duplicateChromeIdentifier("1"));
        }
        // Checked after each side: no apply reached the reference, and the state file is the same
        // byte for byte.
        EXPECT_TRUE(world.lastReferenceClient()->requests(Kind::apply).empty());
        EXPECT_EQ(files::readFile(world.stateFile()), stateBefore);
    }
}

TEST_F(PushScenarioTest, ItemsOfTheReferencesMobileFolderStayOutOfThePush) {
    // This test builds a world of its own from an empty reference, filled below so that its third
    // root, the mobile one, holds four bookmarks.
    TwoWayWorld w(FakeBrowser::emptyProfile());
    editTree(w, TwoWayWorld::referenceID, [](ChromeBookmarks& tree) {
        tree.roots[0].folder.children = {B("500", "News", "https://news.test/"),
                                         B("501", "Shop", "https://shop.test/")};
        tree.roots[2].folder.children = {B("600", "Bus", "https://bus.test/"), B("601", "Taxi", "https://taxi.test/"),
                                         B("602", "Tram", "https://tram.test/"),
                                         B("603", "Ferry", "https://ferry.test/")};
    });
    w.addTarget(T, FakeBrowser::emptyProfile(), true);
    // T's first sync gives it a folder titled Mobile bookmarks holding copies of the four.
    ASSERT_TRUE(w.runConfirmed(T).outcome.as<SyncOutcome::Applied>());
    ChromeBookmarks before = w.browser(TwoWayWorld::referenceID).tree();
    std::string mobileCopy = idOf(w.browser(T).tree(), "Mobile bookmarks");

    // Each variant starts from a copy of the synced world.
    TwoWayWorld edited(w);
    edited.browser(T).apply(
        {ChromeOperation::update(idOf(edited.browser(T).tree(), "Bus"), "Coach", std::nullopt),
         ChromeOperation::create("x", ChromeNodeRef::existing(mobileCopy), 0, "Boat", "https://boat.test/")});
    // A rename and a new bookmark inside T's copy of the mobile folder are not pushed, and the
    // reference stays as it was.
    EXPECT_EQ(edited.push(T), Outcome::unchanged());
    EXPECT_EQ(edited.browser(TwoWayWorld::referenceID).tree(), before);

    // Five links gone against two kept would make the push wait, were they counted.
    TwoWayWorld emptied(w);
    // The five are the folder and its four bookmarks; the two are News and Shop on the bar.
    emptied.browser(T).apply({ChromeOperation::remove(mobileCopy, true)});
    EXPECT_EQ(emptied.push(T), Outcome::unchanged());
    EXPECT_EQ(emptied.browser(TwoWayWorld::referenceID).tree(), before);
}

TEST_F(PushScenarioTest, AReferenceWithContentInTwoRootsOfOneKindIsNotWritten) {
    // Returns a change that adds one more root of the given type to the reference, holding a
    // folder Account (990) with the given children.
    auto withRoot = [](const char* type, std::vector<BookmarkNode> children) {
        return [=](TwoWayWorld& w) {
            editTree(w, TwoWayWorld::referenceID, [&](ChromeBookmarks& tree) {
                tree.roots.push_back(ChromeBookmarks::Root{F("990", "Account", children), type, true});
            });
        };
    };
    // A writer marker title, for the row where a second Other holds nothing but an empty marker
    // folder.
    std::string marker = WriterMarker::title(MacIdentity{"9f8e7d6c", "Attic"});
    std::vector<PushCase> cases{
        {"bookmarks in two bars", withRoot("bookmarks-bar", {B("991", "Cloud", "https://cloud.test/")}),
         Outcome::referenceHasTwoCopies()},
        {"bookmarks in two Other roots", withRoot("other", {B("991", "Cloud", "https://cloud.test/")}),
         Outcome::referenceHasTwoCopies()},
        {"a second bar left empty", withRoot("bookmarks-bar", {}), Outcome::unchanged()},
        {"a second Other holding only an empty marker", withRoot("other", {F("991", marker)}), Outcome::unchanged()},
    };
    // In every row the reference's tree stays the same and no apply is sent. Content in a second
    // root of one kind is refused; a second root without content changes nothing.
    for (const PushCase& c : cases) {
        SCOPED_TRACE(c.name);
        TwoWayWorld w(world);
        c.change(w);
        ChromeBookmarks before = w.browser(TwoWayWorld::referenceID).tree();
        EXPECT_EQ(w.push(T), c.expected);
        EXPECT_EQ(w.browser(TwoWayWorld::referenceID).tree(), before);
        EXPECT_TRUE(w.lastReferenceClient()->requests(Kind::apply).empty());
    }
}

TEST_F(PushScenarioTest, WhatBothSidesAddedAlikeIsPairedNotCopied) {
    struct Case {
        const char* name;
        std::vector<ChromeOperation> inReference;
        std::vector<ChromeOperation> inTarget;
        int copiesOfMaps;  // in the reference after the push
    };
    // A creation of Maps at the top of a folder: the one with id "1" unless another parent is
    // given.
    auto maps = [](const char* url, const char* parent = "1") {
        return ChromeOperation::create("m", ChromeNodeRef::existing(parent), 0, "Maps", url);
    };
    // A new folder Trips at the top of the folder with id "2", holding one Maps bookmark.
    auto folder = [](const char* url) {
        return std::vector<ChromeOperation>{ChromeOperation::create("f", ChromeNodeRef::existing("2"), 0, "Trips"),
                                            ChromeOperation::create("m", ChromeNodeRef::created("f"), 0, "Maps", url)};
    };
    // The push pairs the two sides' additions only when title, address and parent all match. A
    // different address or a different parent leaves two Maps in the reference.
    std::vector<Case> cases{
        {"the same bookmark in the same folder", {maps("https://maps.test/")}, {maps("https://maps.test/")}, 1},
        {"the same folder with the same bookmark", folder("https://maps.test/"), folder("https://maps.test/"), 1},
        {"the same title with another address", {maps("https://maps.test/")}, {maps("https://atlas.test/")}, 2},
        {"the same bookmark in another folder", {maps("https://maps.test/", "2")}, {maps("https://maps.test/")}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoWayWorld w(world);
        w.browser(TwoWayWorld::referenceID).apply(c.inReference);
        w.browser(T).apply(c.inTarget);
        Outcome pushed = w.pushConfirmed(T);
        // An exact pair may leave nothing to write, so an unchanged outcome is accepted as well as
        // an applied one.
        EXPECT_TRUE(pushed.as<Outcome::Applied>() || pushed == Outcome::unchanged());
        ChromeBookmarks r = w.browser(TwoWayWorld::referenceID).tree();
        EXPECT_EQ(count(r, "Maps"), c.copiesOfMaps);
        // Where Trips is added on both sides, it still appears at most once in the reference.
        EXPECT_LE(count(r, "Trips"), 1);
        SyncResult own = w.run(T);
        EXPECT_EQ(contentMismatch(r, w.browser(T).tree()), "");
        // Only where the push paired the two nodes must T's own sync find nothing to do.
        if (c.copiesOfMaps == 1) {
            EXPECT_TRUE(own.outcome == SyncOutcome::upToDate()) << "the pair was linked by the push";
        }
    }
}

// ---- Writer markers in the reference ------------------------------------------------

TEST_F(PushScenarioTest, PushesNeverMakeAFolderTitledAsAWriterMarkerNorTouchWhatOneHolds) {
    // A marker title used for a folder in the reference's Other root that holds two bookmarks.
    const std::string marker = WriterMarker::title(MacIdentity{"9f8e7d6c", "Attic"});
    auto withMarker = [&](TwoWayWorld& w) {
        editTree(w, TwoWayWorld::referenceID, [&](ChromeBookmarks& tree) {
            tree.roots[1].folder.children.push_back(F(
                "700", marker, {B("701", "Kept", "https://kept.test/"), B("702", "Also kept", "https://also.test/")}));
        });
    };
    // Before the target's first sync (its links reach the folder), or after it.
    TwoWayWorld linked(FakeBrowser::emptyProfile());
    // The linked world gets the marker before T's first sync, along with the bar of the usual
    // reference, so T's links cover the marker folder and its bookmarks.
    withMarker(linked);
    editTree(linked, TwoWayWorld::referenceID,
             [](ChromeBookmarks& tree) { tree.roots[0].folder = referenceProfile().roots[0].folder; });
    linked.addTarget(T, FakeBrowser::emptyProfile(), true);
    ASSERT_TRUE(linked.runConfirmed(T).outcome.as<SyncOutcome::Applied>());
    // The unlinked world gets the marker after the syncs in SetUp, so no stored link reaches it.
    TwoWayWorld unlinked(world);
    withMarker(unlinked);

    for (TwoWayWorld* w : {&linked, &unlinked}) {
        SCOPED_TRACE(w == &linked ? "linked" : "added since the last sync");
        ChromeBookmarks start = w->browser(TwoWayWorld::referenceID).tree();
        // Three rounds, each adding one bookmark to T's folder "1" and pushing it with consent.
        for (int round = 0; round < 3; ++round) {
            std::string n = std::to_string(round);
            w->browser(T).apply({ChromeOperation::create("x", ChromeNodeRef::existing("1"), 0, "New " + n,
                                                         "https://new" + n + ".test/")});
            EXPECT_TRUE(w->pushConfirmed(T).as<Outcome::Applied>());
        }
        ChromeBookmarks r = w->browser(TwoWayWorld::referenceID).tree();
        // After every round, the reference still has a single folder with that title and its Other
        // root is untouched; the last new bookmark arrived once.
        EXPECT_EQ(count(r, marker), 1);
        EXPECT_EQ(rootOf(r, ChromeFolderType::other), rootOf(start, ChromeFolderType::other));
        EXPECT_EQ(count(r, "New 2"), 1);
    }
}

// ---- Forgetting two-way targets --------------------------------------------------------

TEST(ForgetTwoWayTest, ClearsTheFlagOfProfilesNoLongerTwoWayAndSavesOnlyThen) {
    TemporaryFolder folder;
    // A runner over a state file and a backup folder inside a temporary folder; no browser is
    // involved.
    SyncRunner runner{.stateStore = SyncStateStore(folder / "state.json"),
                      .backupStore = BackupStore(folder / "backups")};
    SyncState state;
    // A and B start two-way, and C does not.
    for (const std::string id : {"A", "B", "C"}) {
        SyncState::Profile entry;
        entry.twoWay = id != std::string("C");
        state.profiles.insert_or_assign(id, entry);
    }
    runner.stateStore.save(state);
    int saves = 0;
    // Counts only the saves made from here on; the seeding save above is not counted.
    runner.stateStore.afterSave = [&](const SyncState&) { ++saves; };

    // The list names the profiles that are still two-way. B is not in it, so B is cleared; A keeps
    // its flag, and C had none to clear.
    runner.forgetTwoWay({"A", "C"});
    EXPECT_EQ(saves, 1);
    SyncState after = runner.stateStore.load();
    EXPECT_TRUE(after.profiles.at("A").twoWay);
    EXPECT_FALSE(after.profiles.at("B").twoWay);
    EXPECT_FALSE(after.profiles.at("C").twoWay);

    // B is already cleared, so this call changes nothing and must not save.
    runner.forgetTwoWay({"A"});
    EXPECT_EQ(saves, 1) << "nothing to clear, nothing saved";

    // A state file that does not parse makes even a call with an empty list fail, as a state
    // error.
    files::writeAtomically(folder / "state.json", "not json");
    try {
        runner.forgetTwoWay({});
        ADD_FAILURE() << "no error";
    } catch (const SyncRunError& error) {
        EXPECT_EQ(error.kind, SyncRunError::Kind::state);
    }
}

// ---- Confirmation and limits ----------------------------------------------------------

// A reference of 200 bookmarks in its bar, and a two-way target synced with it.
class PushLimitsTest : public ::testing::Test {
protected:
    static ChromeBookmarks manyBookmarks() {
        std::vector<BookmarkNode> bar;
        // Two hundred bookmarks, Page 0 to Page 199, with ids 1000 to 1199, all on the bar.
        for (int i = 0; i < 200; ++i) {
            std::string n = std::to_string(i);
            bar.push_back(B(std::to_string(1000 + i), "Page " + n, "https://page" + n + ".test/"));
        }
        return profile(bar);
    }

    void SetUp() override {
        // Only the target that may push, synced once; as the first test below checks, it is not
        // yet two-way.
        world.addTarget(T, FakeBrowser::emptyProfile(), true);
        ASSERT_TRUE(world.runConfirmed(T).outcome.as<SyncOutcome::Applied>());
    }

    // The target with the first `removals` bookmarks removed and the next `renames` renamed.
    static void edit(TwoWayWorld& w, int removals, int renames) {
        std::vector<ChromeOperation> operations;
        ChromeBookmarks tree = w.browser(T).tree();
        const BookmarkNode& bar = rootOf(tree, ChromeFolderType::bookmarksBar);
        // Removals take the first items and renames the ones after them, each rename appending
        // "!". removals+renames must stay within the bar's 200 items, since at() throws past the
        // end.
        for (int i = 0; i < removals + renames; ++i) {
            const BookmarkNode& item = bar.children.at(static_cast<std::size_t>(i));
            operations.push_back(i < removals ? ChromeOperation::remove(item.id, false)
                                              : ChromeOperation::update(item.id, item.title + "!", std::nullopt));
        }
        w.browser(T).apply(operations);
    }

    TwoWayWorld world{manyBookmarks()};
};

TEST_F(PushLimitsTest, AFirstPushWithoutEditsMakesTheTargetTwoWayWithoutAsking) {
    EXPECT_FALSE(world.stored(T)->twoWay);
    // With nothing to send, the first push sets the flag without asking.
    EXPECT_EQ(world.push(T), Outcome::unchanged());
    EXPECT_TRUE(world.stored(T)->twoWay);
    // Nothing was written, so the reference got no backup.
    EXPECT_TRUE(world.backups(TwoWayWorld::referenceID).empty());
}

TEST_F(PushLimitsTest, ATwoWayTargetWaitsOnlyBeyondTheLimitsOverItsTrustedLinks) {
    // T is made two-way first, so these cases meet the size limits and not the first-push
    // confirmation.
    ASSERT_EQ(world.push(T), Outcome::unchanged());
    struct Case {
        int removals, renames;
        std::optional<Reason> asks;
    };
    // The rows bracket the limits. Twenty-five removals ask as a large removal, while twenty do
    // not. Fifty-one renames ask as a large change, with or without twenty removals, while fifty
    // renames with twenty removals apply at once.
    for (const Case& c : std::vector<Case>{{25, 0, Reason::largeRemoval},
                                           {20, 51, Reason::largeChange},
                                           {0, 51, Reason::largeChange},
                                           {20, 50, std::nullopt}}) {
        SCOPED_TRACE(std::to_string(c.removals) + " removals, " + std::to_string(c.renames) + " renames");
        TwoWayWorld w(world);
        edit(w, c.removals, c.renames);
        Outcome outcome = w.push(T);
        if (!c.asks) {
            // Below the limits the edits apply at once, counted as updates and removals.
            EXPECT_EQ(outcome, Outcome::applied(SyncSummary{0, c.renames, 0, c.removals}));
            continue;
        }
        const auto* waiting = outcome.as<Outcome::NeedsConfirmation>();
        ASSERT_TRUE(waiting) << ::testing::PrintToString(outcome);
        // The whole request is compared: its reason, its summary, T's stored targets and the flag
        // saying it points toward the reference.
        ConfirmationRequest expected;
        expected.reason = *c.asks;
        expected.summary = SyncSummary{0, c.renames, 0, c.removals};
        expected.targets = *w.stored(T)->targets;
        expected.towardReference = true;
        EXPECT_EQ(waiting->request, expected);
        EXPECT_EQ(w.push(T, SyncConsent::confirming(waiting->request, false)),
                  Outcome::applied(SyncSummary{0, c.renames, 0, c.removals}));
    }
}

TEST_F(PushLimitsTest, AFirstPushWithEditsAsksWhateverTheCountsAndOnlyAMatchingConsentCoversIt) {
    // One removal in T before its first push.
    edit(world, 1, 0);
    Outcome asked = world.push(T);
    const auto* waiting = asked.as<Outcome::NeedsConfirmation>();
    ASSERT_TRUE(waiting);
    // Even a single removal asks, because this push would make T two-way.
    EXPECT_EQ(waiting->request.reason, Reason::twoWayStart);
    SyncConsent consent = SyncConsent::confirming(waiting->request, false);
    // Passing false to confirming leaves the consent's start flag unset.
    EXPECT_FALSE(consent.start);

    SyncConsent ownRun = consent;
    ownRun.towardReference = false;
    // The same consent marked as not toward the reference does not cover the push, which asks
    // again.
    EXPECT_TRUE(TwoWayWorld(world).push(T, ownRun).as<Outcome::NeedsConfirmation>()) << "a consent of the own run";

    TwoWayWorld more(world);
    edit(more, 1, 0);
    // A second removal goes beyond the consented summary, so the push asks again and T is not made
    // two-way.
    EXPECT_TRUE(more.push(T, consent).as<Outcome::NeedsConfirmation>()) << "more than consented";
    EXPECT_FALSE(more.stored(T)->twoWay);

    // The consent that matches the request applies the one removal and makes T two-way.
    EXPECT_EQ(world.push(T, consent), Outcome::applied(SyncSummary{0, 0, 0, 1}));
    EXPECT_TRUE(world.stored(T)->twoWay);
}

// ---- A push stopped anywhere -------------------------------------------------------------

// The links name nodes of the target that hold what the links remember, for
// items the reference holds.
std::string linkMismatch(const SyncState::Profile& stored, const ChromeBookmarks& target,
                         const ChromeBookmarks& reference) {
    TextMap<const BookmarkNode*> nodes = nodesByID(target);
    TextMap<const BookmarkNode*> items = nodesByID(reference);
    // Each stored link is checked against both trees. Its reference item must exist, the target
    // node it names must exist, and what it remembers on each side must equal the current title
    // and address. The first mismatch is returned as text, and an empty string means every link
    // holds.
    for (const auto& [referenceID, link] : stored.links) {
        auto item = items.find(referenceID);
        if (item == items.end()) return "a link of " + referenceID + ", which the reference lacks";
        auto node = nodes.find(link.chromeID);
        if (node == nodes.end()) return "the link of " + referenceID + " names no node";
        if (link.chromeTitle != node->second->title || link.chromeURL != node->second->url) {
            return "the link of " + referenceID + " remembers another title or address";
        }
        // The safari fields hold what the link remembers of the reference item.
        if (link.safariTitle != item->second->title || link.safariURL != item->second->url) {
            return "the link of " + referenceID + " remembers another reference item";
        }
    }
    return "";
}

// A target already two-way (or, with the parameter, still to make its first
// push), with edits of every kind, pushed in batches of at most three operations.
class PushStopTest : public PushScenarioTest, public ::testing::WithParamInterface<bool> {
protected:
    // The parameter is true when the stops fall on T's first push.
    bool firstPush() const { return GetParam(); }

    void SetUp() override {
        PushScenarioTest::SetUp();
        if (!firstPush()) {
            // Without the first-push parameter, a push with no edits makes T two-way before the
            // edits below.
            ASSERT_EQ(world.push(T), Outcome::unchanged());
        }
        // With batches of three, the eight operations below (five creations, a rename, a move and
        // the removal of Reading with its children) go out as three apply requests, so a push can
        // stop between batches.
        world.batchLimits = BatchLimits{BatchLimits::standard.maxBytes, 3};
        ChromeBookmarks t = target().tree();
        target().apply(
            {ChromeOperation::create("f", ChromeNodeRef::existing("1"), 1, "Trips"),
             ChromeOperation::create("b1", ChromeNodeRef::created("f"), 0, "Flights", "https://flights.test/"),
             ChromeOperation::create("g", ChromeNodeRef::created("f"), 1, "Rail"),
             ChromeOperation::create("b2", ChromeNodeRef::created("g"), 0, "Trains", "https://trains.test/"),
             ChromeOperation::create("b3", ChromeNodeRef::created("g"), 1, "Metro", "https://metro.test/"),
             ChromeOperation::update(idOf(t, "Mail"), "Email", std::nullopt),
             ChromeOperation::move(idOf(t, "Shop"), ChromeNodeRef::existing(idOf(t, "Work")), 0),
             ChromeOperation::remove(idOf(t, "Reading"), true, {idOf(t, "Essay"), idOf(t, "Poem")})});
    }

    // Pushes with fresh runners until one ends; a request for confirmation is
    // answered as the user would. Returns the requests answered.
    static int drive(TwoWayWorld& w, Stopper& stopper) {
        // The stopper is hooked into the runner and both clients of every attempt, so its stop can
        // fire anywhere in a push.
        auto hooked = [&stopper](SyncRunner& runner, FakeProfileClient& targetClient,
                                 FakeProfileClient* referenceClient) {
            stopper.hook(runner);
            stopper.hook(targetClient);
            stopper.hook(*referenceClient);
        };
        int asks = 0;
        SyncConsent consent = SyncConsent::none;
        // At most four pushes; if none of them ends, the test fails.
        for (int attempt = 0; attempt < 4; ++attempt) {
            try {
                // std::exchange hands the consent to this push and clears it, so each consent
                // answers a single request.
                Outcome outcome = w.push(T, std::exchange(consent, SyncConsent::none), hooked);
                if (const auto* waiting = outcome.as<Outcome::NeedsConfirmation>()) {
                    ++asks;
                    consent = SyncConsent::confirming(waiting->request, false);
                    continue;
                }
                EXPECT_TRUE(outcome.as<Outcome::Applied>() || outcome == Outcome::unchanged())
                    << ::testing::PrintToString(outcome);
                return asks;
            } catch (const Interrupted&) {
            }
        }
        ADD_FAILURE() << "no push ended";
        return asks;
    }
};

TEST_P(PushStopTest, AStoppedPushLosesAndDoublesNothingInAnyProfile) {
    ChromeBookmarks referenceBefore = reference().tree();
    TwoWayWorld probe(world);
    // A stopper built from an empty Stop, driven once on a copy of the world, yields through
    // everyStop() the stops that the loop below tries one by one.
    Stopper counter(Stop{}, T);
    // Unstopped, only a first push asks, and only once.
    EXPECT_EQ(drive(probe, counter), firstPush() ? 1 : 0);
    ChromeBookmarks pushed = probe.browser(TwoWayWorld::referenceID).tree();
    ASSERT_EQ(count(pushed, "Trips"), 1);
    // The three batches of the unstopped push.
    ASSERT_EQ(probe.lastReferenceClient()->requests(Kind::apply).size(), 3u);

    int cases = 0;
    for (const Stop& stop : counter.everyStop()) {
        // A push asks the browser for no kept result: how much of it was kept cannot matter.
        if (stop.at == Stop::At::midBatch && (stop.cut.resultStored || stop.cut.lastUnrecorded)) continue;
        SCOPED_TRACE(stop.name());
        ++cases;
        // Each stop gets a fresh copy of the world and a stopper that fires at that one point.
        TwoWayWorld w(world);
        Stopper stopper(stop, T);
        // A first push stopped before it ended asks again: the target is not two-way yet.
        EXPECT_LE(drive(w, stopper), firstPush() ? 2 : 0);
        EXPECT_TRUE(stopper.fired());
        ChromeBookmarks r = w.browser(TwoWayWorld::referenceID).tree();
        // Wherever the push stopped, the retries leave the reference with each edit exactly once,
        // matching the unstopped run.
        EXPECT_EQ(contentMismatch(pushed, r), "") << "each edit once in the reference";
        EXPECT_TRUE(w.stored(T)->twoWay);

        // Then the targets' own syncs, and nothing more to do anywhere.
        for (const std::string& id : {T, U}) {
            // Each target's own sync must leave it equal to the reference, whether it applies
            // something or is already up to date.
            SyncResult synced = w.run(id);
            EXPECT_TRUE(synced.outcome.as<SyncOutcome::Applied>() || synced.outcome == SyncOutcome::upToDate()) << id;
            EXPECT_EQ(contentMismatch(r, w.browser(id).tree()), "") << id;
        }
        // A reply lost with its batch leaves links the next push does not
        // refresh (a removed item's, an old title); the target's own sync,
        // which follows every push, rebuilds them.
        EXPECT_EQ(linkMismatch(*w.stored(T), w.browser(T).tree(), r), "");
        // After the syncs, one more push and one more sync of each target find nothing to do.
        EXPECT_EQ(w.push(T), Outcome::unchanged());
        for (const std::string& id : {T, U}) {
            EXPECT_EQ(w.run(id).outcome, SyncOutcome::upToDate()) << id;
            EXPECT_TRUE(w.lastTargetClient().requests(Kind::apply).empty()) << id;
        }
        BackupStore backups(w.backupFolder());
        bool kept = false;
        // The reference's backups are searched, not counted, for one equal to the reference's tree
        // before any push.
        for (const auto& file : w.backups(TwoWayWorld::referenceID)) {
            kept = kept || backups.load(file) == referenceBefore;
        }
        EXPECT_TRUE(kept) << "a backup of the reference before its first write";
    }
    // At least twenty stops must have been tried, so a short list of stops cannot pass; the count
    // is recorded as a property of the test.
    EXPECT_GE(cases, 20);
    RecordProperty("cases", cases);
}

// Runs the stop test twice: TwoWayTarget with T already two-way, and FirstPush with the stops
// falling on T's first push.
INSTANTIATE_TEST_SUITE_P(Pushes, PushStopTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "FirstPush" : "TwoWayTarget";
                         });

}  // namespace
}  // namespace quendral::testing
