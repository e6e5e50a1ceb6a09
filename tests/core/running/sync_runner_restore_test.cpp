// Restore of a profile from a backup of it: the preview, the safety backup,
// the state reset and the batches, and what the next sync makes of it.

#include <gtest/gtest.h>

#include "core/model/sync_state_store.h"
#include "core/support/atomic_file.h"
#include "tests/support/planning_fixtures.h"
#include "tests/support/stopper.h"
#include "tests/support/sync_world.h"

namespace quendral::testing {
namespace {

using Kind = FakeProfileClient::Kind;

// The computer the restore fixture runs as; its marker title is the one the marker test expects a
// plan to leave alone, beside another computer's.
const MacIdentity thisMac{"0a1b2c3d", "Desk"};

// A reference with three top items in the bar, one of them a folder of three, and in the other
// root a folder of two plus one bookmark; the tests name its items by title, so each title here
// occurs once.
SafariBookmarks firstReference() {
    return reference(
        {B("a1", "News", "https://news.test/"),
         F("f1", "Work",
           {B("w1", "Mail", "https://mail.test/"), B("w2", "Docs", "https://docs.test/"),
            B("w3", "Wiki", "https://wiki.test/")}),
         B("a2", "Shop", "https://shop.test/")},
        {F("f2", "Reading", {B("r1", "Essay", "https://essay.test/"), B("r2", "Poem", "https://poem.test/")}),
         B("l1", "Bank", "https://bank.test/")});
}

// Looks through all the tree's nodes and returns the first ID whose title matches; when none does,
// it records a test failure and returns an empty ID, so the test goes on with an ID that names no
// node.
std::string idOf(const ChromeBookmarks& tree, const std::string& title) {
    for (const auto& [id, node] : nodesByID(tree)) {
        if (node->title == title) return id;
    }
    ADD_FAILURE() << "no " << title;
    return "";
}

// Counts every node of the tree with this title, so a test can tell a restored item from one made
// twice.
int count(const ChromeBookmarks& tree, const std::string& title) {
    int found = 0;
    for (const auto& [id, node] : nodesByID(tree)) found += node->title == title ? 1 : 0;
    return found;
}

// Runs the call and returns the exception of type Error it throws, so the test can check its
// fields; an exception of another type passes through, and a call that throws nothing raises a
// logic_error that fails the test.
template <typename Error, typename Call>
Error thrown(Call call) {
    try {
        call();
    } catch (const Error& error) {
        return error;
    }
    throw std::logic_error("nothing thrown");
}

// ---- A restore end to end ---------------------------------------------------------------

// A target synced with the reference, its roots synced with an account so that
// it holds this computer's writer marker.
class RestoreTest : public ::testing::Test {
protected:
    // Brings the target in line with the reference first, so each test starts from a synced
    // profile with stored links and this computer's writer marker; ASSERT here stops the test if
    // that first sync is not applied.
    void SetUp() override {
        world.thisMac = thisMac;
        ASSERT_TRUE(world.runConfirmed(safari).outcome.as<SyncOutcome::Applied>());
    }

    // Restores with a fresh runner and client each time and keeps the client in the fixture, so
    // the test reads the requests of this restore alone; the setup hook may change either before
    // the run, and beganWriting is cleared first so it tells only about this call. The restore
    // runs an hour after the world's clock.
    SyncSummary restore(const ChromeBookmarks& backup, const SyncWorld::Setup& setup = {}) {
        SyncRunner runner = world.runner();
        client = std::make_unique<FakeProfileClient>(world.browser);
        if (setup) setup(runner, *client);
        beganWriting = false;
        return runner.restore(world.profileID, backup, *client, world.now + std::chrono::hours(1), &beganWriting);
    }

    // Starts with an empty bar and Other root; the third argument gives the account-synced roots
    // the class comment describes.
    SyncWorld world{profile({}, {}, true)};
    SafariBookmarks safari = firstReference();
    std::unique_ptr<FakeProfileClient> client;
    bool beganWriting = false;  // as the last restore left it
};

// The backup is the synced tree; four edits then rename Mail, remove Reading with its two
// bookmarks, move Shop into the other root and add Mine, so the restore must undo each kind of
// change.
TEST_F(RestoreTest, ARestoreMakesTheProfileEqualToTheBackupAndTheNextSyncFindsItsItemsAgain) {
    ChromeBookmarks backup = world.browser.tree();
    // The backup's Other root holds exactly one writer marker, the one the first sync put there.
    ASSERT_EQ(WriterMarker::markers(backup.roots[1].folder).size(), 1u);
    world.browser.apply(
        {ChromeOperation::update(idOf(backup, "Mail"), "Email", std::nullopt),
         ChromeOperation::remove(idOf(backup, "Reading"), true, {idOf(backup, "Essay"), idOf(backup, "Poem")}),
         ChromeOperation::move(idOf(backup, "Shop"), ChromeNodeRef::existing("2"), 0),
         ChromeOperation::create("x", ChromeNodeRef::existing("1"), 0, "Mine", "https://mine.test/")});
    ChromeBookmarks changed = world.browser.tree();
    std::size_t backupsBefore = world.backups().size();

    // The plan is computed without a runner or client, as a preview; {3, 1, 1, 1} is Reading,
    // Essay and Poem made again, Mail renamed back, Shop moved back and Mine removed, and the
    // restore must return that same summary.
    SyncPlan preview = SyncRunner::restorePlan(backup, changed);
    EXPECT_EQ(preview.summary, (SyncSummary{3, 1, 1, 1}));
    EXPECT_EQ(restore(backup), preview.summary);

    // An empty mismatch means the profile's content now equals the backup's.
    EXPECT_EQ(contentMismatch(backup, world.browser.tree()), "");
    std::vector<WriterMarker> markers = WriterMarker::markers(world.browser.tree().roots[1].folder);
    ASSERT_EQ(markers.size(), 1u);
    // The same node ID shows the marker was left in place rather than removed and made again.
    EXPECT_EQ(markers[0].nodeID, WriterMarker::markers(backup.roots[1].folder)[0].nodeID) << "the marker is kept";

    std::vector<std::filesystem::path> backups = world.backups();
    // Exactly one new backup; backups()[0] is read as the one this restore wrote, and it holds the
    // tree as it was before the restore, as a profile backup and not a reference backup.
    ASSERT_EQ(backups.size(), backupsBefore + 1);
    BackupStore store(world.backupFolder());
    EXPECT_EQ(store.load(backups[0]), changed) << "a safety backup of the tree as it was";
    EXPECT_FALSE(store.safariBackup(backups[0]));

    // The stored entry is reset: no links, nothing in flight, no approved removals and adoption
    // pending, while the target folders and the reference it was synced against are kept.
    std::optional<SyncState::Profile> stored = world.storedProfile();
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->links.empty());
    EXPECT_TRUE(stored->pendingAdoption);
    EXPECT_FALSE(stored->inFlight);
    EXPECT_TRUE(stored->approvedRemovals.empty());
    EXPECT_TRUE(stored->targets);
    EXPECT_EQ(stored->reference, "safari");

    // One tree read and one apply: every operation of this restore fits in a single batch under
    // the standard limits.
    std::vector<Kind> kinds;
    for (const auto& request : client->requests()) kinds.push_back(request.kind);
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::getTree, Kind::apply}));

    // The next sync adopts every item by content: nothing made twice.
    EXPECT_EQ(world.run(safari).outcome, SyncOutcome::upToDate());
    // Up to date with zero applies means the sync sent nothing to the browser.
    EXPECT_EQ(world.lastApplies(), 0u);
    // Every reference node gets a link again although the restore left none.
    EXPECT_EQ(world.storedProfile()->links.size(), referenceNodes(safari).size());
    EXPECT_FALSE(world.storedProfile()->pendingAdoption);
    // Essay was removed and then restored; a single copy shows the sync did not add its own.
    EXPECT_EQ(count(world.browser.tree(), "Essay"), 1);
}

// Restoring the tree the profile already has plans nothing, so the restore stops after reading the
// tree: the state file stays byte for byte the same, no safety backup is made and the one request
// is the tree read.
TEST_F(RestoreTest, ABackupEqualToTheProfileWritesNothing) {
    std::string stateBefore = files::readFile(world.stateFile());
    std::size_t backupsBefore = world.backups().size();
    EXPECT_EQ(restore(world.browser.tree()), SyncSummary{});
    EXPECT_EQ(files::readFile(world.stateFile()), stateBefore);
    EXPECT_EQ(world.backups().size(), backupsBefore);
    EXPECT_EQ(client->requests().size(), 1u);
}

// Each case removes one root, from the backup or from the profile the client reads, and expects a
// planning error naming the missing root, with the tree read as the only request and the state
// file unchanged.
TEST_F(RestoreTest, ATreeWithoutABarOrOtherRootIsRefusedBeforeAnythingIsWritten) {
    ChromeBookmarks good = world.browser.tree();
    // Takes the tree by value and erases one root by its index, 0 for the bar and 1 for Other,
    // leaving the caller's tree as it was.
    auto without = [](ChromeBookmarks tree, std::size_t root) {
        tree.roots.erase(tree.roots.begin() + static_cast<std::ptrdiff_t>(root));
        return tree;
    };
    struct Case {
        const char* name;
        ChromeBookmarks backup;
        std::optional<ChromeBookmarks> current;
        ChromeFolderType missing;
    };
    // With both roots gone from the backup, the bar is the one reported.
    std::vector<Case> cases{
        {"backup without Other", without(good, 1), std::nullopt, ChromeFolderType::other},
        {"backup without a bar", without(good, 0), std::nullopt, ChromeFolderType::bookmarksBar},
        {"backup without either", without(without(good, 1), 0), std::nullopt, ChromeFolderType::bookmarksBar},
        {"profile without Other", good, without(good, 1), ChromeFolderType::other},
        {"profile without a bar", good, without(good, 0), ChromeFolderType::bookmarksBar}};
    std::string stateBefore = files::readFile(world.stateFile());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Profile cases swap in a browser holding the broken tree; the end of the loop puts the
        // good one back so the next case starts from it.
        if (c.current) world.browser = FakeBrowser(*c.current, testCanonicalURL);
        auto error = thrown<SyncRunError>([&] { restore(c.backup); });
        EXPECT_EQ(error.kind, SyncRunError::Kind::planning);
        EXPECT_EQ(error.planningError, SyncPlanningError::missingChromeFolder(c.missing));
        EXPECT_EQ(client->requests().size(), 1u);
        EXPECT_EQ(files::readFile(world.stateFile()), stateBefore);
        world.browser = FakeBrowser(good, testCanonicalURL);
    }
}

TEST_F(RestoreTest, AProfileTreeWithARepeatedIDIsRefusedBeforeAnythingIsWritten) {
    ChromeBookmarks backup = world.browser.tree();
    // Mine is added first so the backup differs from the profile and the plan would not be empty;
    // the refusal must then come from the repeated ID.
    world.browser.apply({ChromeOperation::create("x", ChromeNodeRef::existing("1"), 0, "Mine", "https://mine.test/")});
    std::string stateBefore = files::readFile(world.stateFile());
    std::size_t backupsBefore = world.backups().size();
    auto error = thrown<SyncRunError>([&] {
        restore(backup, [](SyncRunner&, FakeProfileClient& c) {
            // alterTree edits only the tree the client returns, adding a folder in Other whose ID
            // a root already has.
            c.alterTree = [](ChromeBookmarks& tree) { tree.roots[1].folder.children.push_back(F("1", "Copy")); };
        });
    });
    // The refusal names the repeated ID and comes before any backup, apply or state write.
    EXPECT_EQ(error.planningError, SyncPlanningError::duplicateChromeIdentifier("1"));
    EXPECT_EQ(client->requests().size(), 1u);
    EXPECT_EQ(world.backups().size(), backupsBefore);
    EXPECT_EQ(files::readFile(world.stateFile()), stateBefore);
}

TEST_F(RestoreTest, TheSummaryIsThePlansEvenWhenTheBrowserSkipsARemoval) {
    ChromeBookmarks backup = world.browser.tree();
    // Extra is a folder the backup lacks, holding In, so the restore plans two removals.
    world.browser.apply({ChromeOperation::create("f", ChromeNodeRef::existing("1"), 0, "Extra"),
                         ChromeOperation::create("b", ChromeNodeRef::created("f"), 0, "In", "https://in.test/")});
    auto addFirst = [this](SyncRunner&, FakeProfileClient& c) {
        // Just before the apply arrives, the browser gains Later inside Extra, a child the plan
        // never saw.
        c.beforeRequest = [this](const FakeProfileClient::Request& request) {
            if (request.kind != Kind::apply) return;
            world.browser.apply({ChromeOperation::create(
                "n", ChromeNodeRef::existing(idOf(world.browser.tree(), "Extra")), 0, "Later", "https://later.test/")});
        };
    };
    // The summary is still the plan's two removals, yet Extra is still there afterwards: the
    // browser skipped removing the folder that now holds Later.
    EXPECT_EQ(restore(backup, addFirst), (SyncSummary{0, 0, 0, 2}));
    EXPECT_EQ(count(world.browser.tree(), "Extra"), 1);
}

TEST_F(RestoreTest, FailuresLeaveWhatTheOrderPromises) {
    // Five edits, two additions and three renames, give a restore of five operations; each block
    // below makes a different step fail and checks what is left of the state, the backups and the
    // profile.
    ChromeBookmarks backup = world.browser.tree();
    world.browser.apply({ChromeOperation::create("x", ChromeNodeRef::existing("1"), 0, "Mine", "https://mine.test/"),
                         ChromeOperation::create("y", ChromeNodeRef::existing("1"), 0, "Yours", "https://yours.test/"),
                         ChromeOperation::update(idOf(backup, "Mail"), "Email", std::nullopt),
                         ChromeOperation::update(idOf(backup, "Docs"), "Documents", std::nullopt),
                         ChromeOperation::update(idOf(backup, "Wiki"), "Wikis", std::nullopt)});
    std::string stateBefore = files::readFile(world.stateFile());
    std::size_t backupsBefore = world.backups().size();
    // After any failure once writing began, the reset must already be stored.
    auto expectReset = [&] {
        std::optional<SyncState::Profile> stored = world.storedProfile();
        EXPECT_TRUE(stored->links.empty());
        EXPECT_TRUE(stored->pendingAdoption);
    };

    {
        // A copy of the world whose state file does not read as state: the restore fails before
        // sending a single request, so the state is read before the tree.
        SCOPED_TRACE("the state file does not read");
        SyncWorld broken(world);
        files::writeAtomically(broken.stateFile(), "{}");
        SyncRunner runner = broken.runner();
        FakeProfileClient c(broken.browser);
        auto error = thrown<SyncRunError>([&] { runner.restore(broken.profileID, backup, c, broken.now); });
        EXPECT_EQ(error.kind, SyncRunError::Kind::state);
        EXPECT_TRUE(c.requests().empty());
    }
    {
        SCOPED_TRACE("the safety backup cannot be written");
        auto error = thrown<SyncRunError>([&] {
            restore(backup, [](SyncRunner& runner, FakeProfileClient&) {
                runner.backupStore.directory = runner.stateStore.url;  // a file, not a folder
            });
        });
        // A backup error with the state unchanged and no apply sent: the safety backup comes
        // before the reset is saved and before any write.
        EXPECT_EQ(error.kind, SyncRunError::Kind::backup);
        EXPECT_EQ(files::readFile(world.stateFile()), stateBefore);
        EXPECT_EQ(client->requests(Kind::apply).size(), 0u);
        EXPECT_FALSE(beganWriting);
    }
    {
        SCOPED_TRACE("the reset cannot be saved");
        auto error = thrown<SyncRunError>([&] {
            restore(backup, [](SyncRunner& runner, FakeProfileClient&) {
                runner.stateStore.beforeSave = [](const SyncState&) {
                    throw SyncStateError(SyncStateError::Kind::writeFailed, "disk full");
                };
            });
        });
        // beforeSave throws on the reset's save, and that very error reaches the caller inside the
        // run error.
        EXPECT_EQ(error.stateError, SyncStateError(SyncStateError::Kind::writeFailed, "disk full"));
        EXPECT_EQ(world.backups().size(), backupsBefore + 1) << "the safety backup came first";
        EXPECT_EQ(client->requests(Kind::apply).size(), 0u);
        EXPECT_FALSE(beganWriting) << "the profile's bookmarks are as they were";
    }
    {
        // The browser's reply claims three of five operations ran; the restore fails with that
        // count in its text, but since the reset was saved before writing, the state stays reset.
        SCOPED_TRACE("fewer operations ran than were sent");
        auto error = thrown<SyncRunError>([&] {
            restore(backup, [](SyncRunner&, FakeProfileClient& c) {
                c.alterReply = [](ApplyResult& reply) { reply.completed = 3; };
            });
        });
        EXPECT_EQ(error.text, "only 3 of 5 operations ran");
        expectReset();
        EXPECT_TRUE(beganWriting);
    }
    {
        SCOPED_TRACE("the browser reports a failure");
        // A fresh browser from the current tree, where News is refused and then removed, so the
        // restore must create it again and the browser fails that creation.
        world.browser = FakeBrowser(world.browser.tree(), testCanonicalURL);
        world.browser.refuseURL("https://news.test/", FakeBrowser::Refusal::failure);
        world.browser.apply({ChromeOperation::remove(idOf(world.browser.tree(), "News"), false)});
        auto error = thrown<SyncRunError>([&] { restore(backup); });
        // The browser's own message is passed on as the error text.
        EXPECT_EQ(error.text, "Invalid URL.");
        expectReset();
        EXPECT_TRUE(beganWriting);
    }
}

// ---- The plan of a restore ------------------------------------------------------------

TEST(RestorePlanTest, AnItemIsMatchedWithItselfOnlyWhileItKeepsItsKindAndItsDate) {
    // Each case holds one node with the same ID 10 in the backup and in the profile; B's fourth
    // argument is the date added.
    struct Case {
        const char* name;
        BookmarkNode inBackup;
        BookmarkNode now;
        SyncSummary expected;
    };
    // The node is matched with itself, and only renamed ({0, 1, 0, 0}), when its kind stays the
    // same and the dates agree or one side has none; a different date or kind counts as another
    // node, so it is removed and the backup's made anew ({1, 0, 0, 1}).
    std::vector<Case> cases{
        {"same kind, same date",
         B("10", "Old", "https://a.test/", 5.0),
         B("10", "New", "https://a.test/", 5.0),
         {0, 1, 0, 0}},
        {"date only in the backup",
         B("10", "Old", "https://a.test/", 5.0),
         B("10", "New", "https://a.test/"),
         {0, 1, 0, 0}},
        {"date only now", B("10", "Old", "https://a.test/"), B("10", "New", "https://a.test/", 5.0), {0, 1, 0, 0}},
        {"dates differ", B("10", "Old", "https://a.test/", 5.0), B("10", "New", "https://a.test/", 6.0), {1, 0, 0, 1}},
        {"a folder now", B("10", "Old", "https://a.test/"), F("10", "New"), {1, 0, 0, 1}},
        {"a bookmark now", F("10", "Old"), B("10", "New", "https://a.test/"), {1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // profile() puts the single node in the bar of each tree.
        SyncPlan plan = SyncRunner::restorePlan(profile({c.inBackup}), profile({c.now}));
        EXPECT_EQ(plan.summary, c.expected);
    }
}

// The backup holds another computer's marker folder, the profile this computer's marker with an
// item inside; all else is equal, so the plan must be empty: the old marker is not made again, and
// the current one and its contents are not removed.
TEST(RestorePlanTest, WriterMarkersAreNeitherRestoredNorTouchedWithWhatTheyHold) {
    std::string desk = WriterMarker::title(thisMac);
    std::string attic = WriterMarker::title(MacIdentity{"9f8e7d6c", "Attic"});
    ChromeBookmarks backup =
        profile({B("10", "News", "https://news.test/")}, {F("20", attic), B("11", "Bank", "https://bank.test/")});
    ChromeBookmarks now =
        profile({B("10", "News", "https://news.test/")},
                {B("11", "Bank", "https://bank.test/"), F("30", desk, {B("31", "Put here", "https://here.test/")})});
    SyncPlan plan = SyncRunner::restorePlan(backup, now);
    EXPECT_TRUE(plan.operations.empty()) << plan.operations.size() << " operations";
}

// Five new items, two folders and three bookmarks, sent at most two operations per batch, need
// three applies with distinct request IDs.
TEST_F(RestoreTest, EachBatchCarriesOnlyTheRefsItsParentsNeedUnderANewID) {
    ChromeBookmarks backup = world.browser.tree();
    backup.roots[0].folder.children.push_back(F("n1", "First", {B("n2", "One", "https://one.test/")}));
    backup.roots[0].folder.children.push_back(
        F("n3", "Second", {B("n4", "Two", "https://two.test/"), B("n5", "Three", "https://three.test/")}));
    auto small = [](SyncRunner& runner, FakeProfileClient&) {
        // Keeps the standard byte limit and lowers the operation limit to 2.
        runner.batchLimits = BatchLimits{BatchLimits::standard.maxBytes, 2};
    };
    EXPECT_EQ(restore(backup, small), (SyncSummary{5, 0, 0, 0}));

    std::vector<FakeProfileClient::Request> applies = client->requests(Kind::apply);
    ASSERT_EQ(applies.size(), 3u);
    std::set<std::string> ids;
    for (const auto& request : applies) ids.insert(request.id);
    EXPECT_EQ(ids.size(), 3u);
    // The two folders first, then their items: the last request needs one folder only.
    EXPECT_TRUE(applies[0].refs.empty());
    // Refs map a created ref to the ID the browser gave it: the second batch needs both new
    // folders, the third only Second, whose real ID must be the one passed.
    EXPECT_EQ(applies[1].refs.size(), 2u);
    ASSERT_EQ(applies[2].refs.size(), 1u);
    EXPECT_EQ(applies[2].refs.begin()->second, idOf(world.browser.tree(), "Second"));
    EXPECT_EQ(contentMismatch(backup, world.browser.tree()), "");
}

// The state file holds only an entry named Other when this profile is restored to an empty tree,
// which plans one removal, News.
TEST(RestoreStateTest, AProfileWithoutStateGetsAResetEntryAndOthersKeepTheirs) {
    SyncWorld world(profile({B("4", "News", "https://news.test/")}));
    SyncState::Profile other;
    other.links.insert_or_assign("a", LinkRecord{"9", "A", std::nullopt, "A", std::nullopt, std::nullopt});
    other.twoWay = true;
    SyncStateStore(world.stateFile()).save(SyncState({{"Other", other}}));

    FakeProfileClient client(world.browser);
    SyncSummary summary = world.runner().restore(world.profileID, profile({}), client, world.now);
    EXPECT_EQ(summary, (SyncSummary{0, 0, 0, 1}));
    SyncState state = world.state();
    // A default entry with only pendingAdoption set: no targets and no reference, since there was
    // no entry to keep them from.
    SyncState::Profile expected;
    expected.pendingAdoption = true;
    EXPECT_EQ(state.profiles.at(world.profileID), expected);
    // The other entry is saved back as it was.
    EXPECT_EQ(state.profiles.at("Other"), other);
}

// ---- A restore stopped anywhere ----------------------------------------------------------

// A target under perfect sync, backed up when synced, then edited in every way,
// restored in batches of at most three operations.
class RestoreStopTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Perfect sync removes browser-only items, so after the first sync the profile equals the
        // reference; the backup is taken then, under a batch limit of three, and six edits change
        // the profile in every way, including a new folder Extra holding In.
        world.chromeOnly = ChromeOnlyItems::remove;
        ASSERT_TRUE(world.runConfirmed(safari).outcome.as<SyncOutcome::Applied>());
        world.batchLimits = BatchLimits{BatchLimits::standard.maxBytes, 3};
        backup = world.browser.tree();
        world.browser.apply(
            {ChromeOperation::update(idOf(backup, "Mail"), "Email", std::nullopt),
             ChromeOperation::remove(idOf(backup, "Reading"), true, {idOf(backup, "Essay"), idOf(backup, "Poem")}),
             ChromeOperation::move(idOf(backup, "Shop"), ChromeNodeRef::existing("2"), 0),
             ChromeOperation::create("x", ChromeNodeRef::existing("1"), 0, "Mine", "https://mine.test/"),
             ChromeOperation::create("f", ChromeNodeRef::existing("2"), 0, "Extra"),
             ChromeOperation::create("g", ChromeNodeRef::created("f"), 0, "In", "https://in.test/")});
        changed = world.browser.tree();
    }

    // Each call uses a fresh runner and client on the given world; a stopper, when given, hooks
    // both to interrupt the run at its stop, and each restore runs one minute after the last.
    static SyncSummary restore(SyncWorld& w, const ChromeBookmarks& from, Stopper* stopper = nullptr) {
        SyncRunner runner = w.runner();
        FakeProfileClient client(w.browser);
        if (stopper) {
            stopper->hook(runner);
            stopper->hook(client);
        }
        w.now += std::chrono::minutes(1);
        return runner.restore(w.profileID, from, client, w.now);
    }

    SyncWorld world{FakeBrowser::emptyProfile()};
    SafariBookmarks safari = firstReference();
    ChromeBookmarks backup;
    ChromeBookmarks changed;
};

TEST_F(RestoreStopTest, AStoppedRestoreThenRestoredAgainOrSyncedLosesAndDoublesNothing) {
    // A restore run through once on a copy, with a stopper that lets it finish, as the returned
    // summary shows, to count the batches and list every point a run can be stopped at.
    SyncWorld probe(world);
    Stopper counter(Stop{}, probe.profileID);
    // {3, 1, 1, 3}: Reading, Essay and Poem made again, Mail renamed back, Shop moved back, and
    // Mine, Extra and In removed; at three operations per batch this takes three applies.
    EXPECT_EQ(restore(probe, backup, &counter), (SyncSummary{3, 1, 1, 3}));
    ASSERT_EQ(counter.applySizes().size(), 3u);

    int cases = 0;
    for (const Stop& stop : counter.everyStop()) {
        // A restore asks the browser for no kept result: how much of it was kept cannot matter.
        if (stop.at == Stop::At::midBatch && (stop.cut.resultStored || stop.cut.lastUnrecorded)) continue;
        for (bool restoredAgain : {true, false}) {
            SCOPED_TRACE(stop.name() + (restoredAgain ? ", restored again" : ", synced"));
            ++cases;
            // Each case starts from a fresh copy of the world, with the backups made so far copied
            // too, so the check for a safety backup sees the same files.
            SyncWorld w(world);
            std::filesystem::copy(world.backupFolder(), w.backupFolder());
            Stopper stopper(stop, w.profileID);
            // The restore must end at the stop by throwing Interrupted.
            EXPECT_THROW(restore(w, backup, &stopper), Interrupted);
            if (stopper.saves() > 0) {
                EXPECT_TRUE(w.storedProfile()->links.empty()) << "reset from the reset's save on";
                EXPECT_TRUE(w.storedProfile()->pendingAdoption);
            }
            // Something reached the browser only if an apply was sent before the stop.
            bool written = !stopper.applySizes().empty();

            // Either restore again to the end, which writes, or go straight to a sync.
            if (restoredAgain) {
                restore(w, backup);
                written = true;
            }
            // Since the backup equals the reference, the sync must leave the profile equal to
            // both, and a second run must find nothing to do.
            SyncResult synced = w.runConfirmed(safari);
            EXPECT_TRUE(synced.outcome.as<SyncOutcome::Applied>() || synced.outcome == SyncOutcome::upToDate());
            EXPECT_EQ(contentMismatch(backup, w.browser.tree()), "") << "equal to the backup and the reference";
            EXPECT_EQ(w.run(safari).outcome, SyncOutcome::upToDate());
            EXPECT_EQ(w.lastApplies(), 0u);

            BackupStore store(w.backupFolder());
            bool kept = false;
            // Some backup file must hold the edited tree the restore started from, unless nothing
            // was ever written.
            for (const auto& file : w.backups()) kept = kept || store.load(file) == changed;
            EXPECT_TRUE(kept || !written) << "a safety backup before the first write";
        }
    }
    // The stops, each tried with both endings, must add up to at least twenty cases; the count is
    // recorded in the test report.
    EXPECT_GE(cases, 20);
    RecordProperty("cases", cases);
}

}  // namespace
}  // namespace quendral::testing
