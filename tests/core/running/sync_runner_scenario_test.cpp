// One target through a life of syncs, each run with a fresh runner and client
// over the same browser and support folder, as the application runs them.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/model/sync_state_store.h"
#include "tests/support/planning_fixtures.h"
#include "tests/support/sync_world.h"

namespace quendral::testing {
namespace {

using Kind = FakeProfileClient::Kind;
using Reason = ConfirmationRequest::Reason;

// Drives one target through successive syncs and checks what each run leaves in the fake browser,
// the stored profile, the backups and the state file. The helpers build a reference tree, compare
// the browser against it through the stored links, and find items by id. SyncScenarioTest starts
// from an empty profile and usually from a confirmed first sync. Several tests hook the client's
// beforeRequest or the state store's afterSave to read the stored state at the moment a batch
// leaves or a save ends. AccountSyncedTargetTest covers targets whose third TargetFolders flag is
// true, where a writer marker folder in the second root decides which computer may write.
SafariBookmarks firstReference() {
    // The first list holds five items (News, Work with three bookmarks, Shop) and the second holds
    // four (Reading with two, Bank), so there are nine items in all, which is the nine additions a
    // first sync reports.
    return reference({B("a1", "News", "https://news.test/"),
                      F("f1", "Work",
                        {B("w1", "Mail", "https://mail.test/"), B("w2", "Docs", "https://docs.test/"),
                         B("w3", "Wiki", "https://wiki.test/")}),
                      B("a2", "Shop", "https://shop.test/")},
                     {F("f2", "Reading", {B("r1", "Essay", "https://essay.test/"), B("r2", "Poem", "https://poem.test/")}),
                      B("l1", "Bank", "https://bank.test/")});
}

// Returns an empty string when the browser tree matches the reference through the stored links,
// and "nothing stored" before any profile is saved. The take-over test passes keep because its
// tree also holds a marker folder that the reference lacks.
std::string mismatch(const SafariBookmarks& safari, SyncWorld& world, ChromeOnlyItems chromeOnly = ChromeOnlyItems::remove) {
    std::optional<SyncState::Profile> stored = world.storedProfile();
    if (!stored) return "nothing stored";
    return Convergence(safari, stored->links, {}, chromeOnly).mismatch(safari, world.browser.tree());
}

// Every reference item has a link, to a node of its own kind that holds what the link says.
void expectLinksFollow(const SafariBookmarks& safari, SyncWorld& world) {
    std::optional<SyncState::Profile> stored = world.storedProfile();
    ASSERT_TRUE(stored);
    ChromeBookmarks tree = world.browser.tree();
    TextMap<const BookmarkNode*> nodes = nodesByID(tree);
    std::vector<const BookmarkNode*> items = referenceNodes(safari);
    // Equal counts mean no link outlives a removed reference item, since the loop below only
    // checks links in one direction.
    EXPECT_EQ(stored->links.size(), items.size());
    for (const BookmarkNode* item : items) {
        auto link = stored->links.find(item->id);
        ASSERT_NE(link, stored->links.end()) << item->id;
        auto node = nodes.find(link->second.chromeID);
        ASSERT_NE(node, nodes.end()) << item->id;
        EXPECT_EQ(node->second->isFolder(), item->isFolder()) << item->id;
        EXPECT_EQ(link->second.chromeTitle, node->second->title) << item->id;
        EXPECT_EQ(link->second.chromeURL, node->second->url) << item->id;
        EXPECT_EQ(link->second.safariTitle, item->title) << item->id;
    }
}

// The returned pointer points into the vector, so it is only valid until the vector next grows or
// shrinks.
BookmarkNode* find(std::vector<BookmarkNode>& items, const std::string& id) {
    for (BookmarkNode& item : items) {
        if (item.id == id) return &item;
    }
    return nullptr;
}

class SyncScenarioTest : public ::testing::Test {
protected:
    // Each test begins with an empty profile, so the first run must ask before it writes.
    SyncWorld world{FakeBrowser::emptyProfile()};
    SafariBookmarks safari = firstReference();

    // The first sync, confirmed.
    void startSyncing() {
        // An unconfirmed first run only asks, and its request is passed back unchanged as the
        // consent for the second run.
        SyncResult asked = world.run(safari);
        ASSERT_TRUE(asked.outcome.as<SyncOutcome::NeedsConfirmation>());
        SyncResult applied = world.run(
            safari, SyncConsent::confirming(asked.outcome.as<SyncOutcome::NeedsConfirmation>()->request, false));
        ASSERT_TRUE(applied.outcome.as<SyncOutcome::Applied>());
    }
};

TEST_F(SyncScenarioTest, AFirstSyncWaitsForTheUserThenWritesTheReferenceAndKeepsItsLinks) {
    // A bookmark with the same title and URL as the reference News is placed in folder "1" ahead
    // of time, so the plan adopts it rather than writing a duplicate.
    world.browser.apply({ChromeOperation::create("x", ChromeNodeRef::existing("1"), 0, "News", "https://news.test/")});

    SyncResult asked = world.run(safari);
    const auto* waiting = asked.outcome.as<SyncOutcome::NeedsConfirmation>();
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->request.reason, Reason::firstSync);
    EXPECT_EQ(waiting->request.targets, (TargetFolders{"1", "2", false}));
    EXPECT_EQ(waiting->request.linkedExisting, 1) << "the bookmark already there is adopted";
    EXPECT_EQ(waiting->request.summary.added, 9);
    // Nothing is saved, backed up or applied while the run waits for the user.
    EXPECT_FALSE(std::filesystem::exists(world.stateFile()));
    EXPECT_TRUE(world.backups().empty());
    EXPECT_EQ(world.lastApplies(), 0u);

    SyncResult applied = world.run(safari, SyncConsent::confirming(waiting->request, false));
    EXPECT_EQ(applied, (SyncResult{SyncOutcome::applied({9, 0, 0, 0}), 0, 0, 0}));
    EXPECT_EQ(mismatch(safari, world), "");
    expectLinksFollow(safari, world);
    std::optional<SyncState::Profile> stored = world.storedProfile();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->targets, (TargetFolders{"1", "2", false}));
    EXPECT_EQ(stored->reference, "safari");
    EXPECT_EQ(stored->lastSync, world.now);
    EXPECT_FALSE(stored->inFlight);
    EXPECT_FALSE(stored->pendingAdoption);
    // The one backup has a Safari companion, and that companion reloads equal to the reference
    // used for the write.
    ASSERT_EQ(world.backups().size(), 1u);
    std::optional<std::filesystem::path> companion = BackupStore(world.backupFolder()).safariBackup(world.backups()[0]);
    ASSERT_TRUE(companion);
    EXPECT_EQ(BackupStore(world.backupFolder()).loadSafari(*companion), safari);

    // Running again with an unchanged reference writes nothing, so no second backup appears.
    SyncResult again = world.run(safari);
    EXPECT_EQ(again, (SyncResult{SyncOutcome::upToDate(), 0, 0, 0}));
    EXPECT_EQ(world.lastApplies(), 0u);
    EXPECT_EQ(world.backups().size(), 1u) << "no backup without a write";
}

TEST_F(SyncScenarioTest, ReferenceEditsAreFollowed) {
    startSyncing();
    safari.favoritesBar.children[0].title = "Daily News";              // rename
    // Wiki is copied before pop_back destroys it. find is called again later because the insert
    // and push_back can reallocate the vector.
    BookmarkNode wiki = find(safari.favoritesBar.children, "f1")->children[2];
    find(safari.favoritesBar.children, "f1")->children.pop_back();     // move Wiki
    safari.favoritesBar.children.insert(safari.favoritesBar.children.begin(), wiki);
    // Replacing the root items drops Bank, Essay and Poem, which are the three removals. Reading
    // stays with no children.
    safari.rootItems = {F("f2", "Reading")};                           // remove three
    safari.favoritesBar.children.push_back(B("a3", "Maps", "https://maps.test/"));  // add two
    find(safari.favoritesBar.children, "f1")->children.push_back(B("w4", "Chat", "https://chat.test/"));

    SyncResult result = world.run(safari);

    // The result counts two additions (Maps and Chat), one rename, one move and three removals.
    EXPECT_EQ(result, (SyncResult{SyncOutcome::applied({2, 1, 1, 3}), 0, 0, 0}));
    EXPECT_EQ(mismatch(safari, world), "");
    expectLinksFollow(safari, world);
    EXPECT_EQ(world.run(safari).outcome, SyncOutcome::upToDate());
}

TEST_F(SyncScenarioTest, ManyRemovalsWaitForTheUserAndTheirApprovalIsStoredBeforeTheWrites) {
    std::vector<BookmarkNode> many;
    // The 25 bookmarks live in folder f9 from the first sync on, so clearing that folder later
    // removes 25 synced items at once.
    for (int i = 0; i < 25; ++i) many.push_back(B("m" + std::to_string(i), "Item " + std::to_string(i), "https://m" + std::to_string(i) + ".test/"));
    safari.rootItems.push_back(F("f9", "Many", many));
    startSyncing();
    find(safari.rootItems, "f9")->children.clear();

    SyncResult asked = world.run(safari);
    const auto* waiting = asked.outcome.as<SyncOutcome::NeedsConfirmation>();
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->request.reason, Reason::largeRemoval);
    EXPECT_EQ(waiting->request.summary.removed, 25);
    EXPECT_EQ(world.lastApplies(), 0u);

    // The Chrome ids of f9's children are collected through the stored link, because
    // approvedRemovals holds Chrome ids, not reference ids.
    std::set<std::string, CanonicalLess> toRemove;
    ChromeBookmarks tree = world.browser.tree();
    for (const BookmarkNode& node : nodesByID(tree).at(world.storedProfile()->links.at("f9").chromeID)->children) {
        toRemove.insert(node.id);
    }
    int checked = 0;
    SyncResult applied = world.run(safari, SyncConsent::confirming(waiting->request, false),
                                   [&](SyncRunner&, FakeProfileClient& client) {
                                       // Runs just before the apply request leaves, so it sees
                                       // what was saved first: the approval must already be stored
                                       // by then.
                                       client.beforeRequest = [&](const FakeProfileClient::Request& request) {
                                           if (request.kind != Kind::apply) return;
                                           std::vector<std::string> approved = world.storedProfile()->approvedRemovals;
                                           using IDs = std::set<std::string, CanonicalLess>;
                                           EXPECT_EQ(IDs(approved.begin(), approved.end()), toRemove);
                                           ++checked;
                                       };
                                   });
    EXPECT_EQ(applied.outcome, SyncOutcome::applied({0, 0, 0, 25}));
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(world.storedProfile()->approvedRemovals.empty()) << "the removed nodes are gone";
    EXPECT_EQ(mismatch(safari, world), "");
}

TEST_F(SyncScenarioTest, ManyOperationsGoInBatchesEachRecordedInFlightBeforeItLeaves) {
    startSyncing();
    std::vector<BookmarkNode> many;
    // The 1199 pages plus the Big folder make 1200 creations. With batches of at most 500
    // operations, they split into 500, 500 and 200.
    for (int i = 0; i < 1199; ++i) many.push_back(B("n" + std::to_string(i), "Page " + std::to_string(i), "https://n" + std::to_string(i) + ".test/"));
    safari.rootItems.push_back(F("big", "Big", many));

    std::vector<std::size_t> pending;
    std::optional<std::string> bigFolder;
    SyncResult applied = world.run(safari, SyncConsent::none, [&](SyncRunner&, FakeProfileClient& client) {
        client.beforeRequest = [&](const FakeProfileClient::Request& request) {
            if (request.kind != Kind::apply) return;
            std::optional<InFlightApply> inFlight = world.storedProfile()->inFlight;
            ASSERT_TRUE(inFlight);
            EXPECT_EQ(inFlight->requestID, request.id);
            // Every operation is a creation here, so each batch's pending count equals its size.
            pending.push_back(inFlight->pending.size());
            for (const auto& [ref, creation] : inFlight->pending) {
                // Each pending creation's position indexes into the operations of the batch being
                // sent.
                EXPECT_EQ(inFlight->positions.at(ref) < static_cast<std::int64_t>(request.operations.size()), true);
                if (pending.size() > 1) {
                    EXPECT_FALSE(creation.parent.isCreated()) << "a parent made by an earlier batch is a node by now";
                    if (bigFolder) {
                        EXPECT_EQ(creation.parent.value, *bigFolder);
                    }
                }
            }
            // The Big folder is created by the first batch, so later batches carry one ref to it.
            // bigFolder is only set after the second batch's loop, so the parent check above
            // compares against it in the third batch only.
            if (pending.size() > 1) {
                ASSERT_EQ(request.refs.size(), 1u) << "only the parent this batch needs";
                bigFolder = request.refs.begin()->second;
            } else {
                EXPECT_TRUE(request.refs.empty());
            }
        };
    });

    EXPECT_EQ(applied.outcome, SyncOutcome::applied({1200, 0, 0, 0}));
    std::vector<FakeProfileClient::Request> applies = world.lastClient().requests(Kind::apply);
    ASSERT_EQ(applies.size(), 3u);
    EXPECT_EQ(applies[0].operations.size(), 500u);
    EXPECT_EQ(applies[1].operations.size(), 500u);
    EXPECT_EQ(applies[2].operations.size(), 200u);
    // Each batch goes out under its own request id, which the in-flight record matches.
    EXPECT_NE(applies[0].id, applies[1].id);
    EXPECT_NE(applies[1].id, applies[2].id);
    EXPECT_EQ(pending, (std::vector<std::size_t>{500, 500, 200}));
    EXPECT_FALSE(world.storedProfile()->inFlight);
    EXPECT_EQ(mismatch(safari, world), "");
}

// The state file is written whole with the first batch's record and at the
// end; the other records and every reply are appended to its journal, and
// the file read with its journal is at every save the state the run holds.
TEST_F(SyncScenarioTest, BatchesAreAppendedToTheJournalAndTheStateIsWrittenWholeTwice) {
    startSyncing();
    std::vector<BookmarkNode> many;
    for (int i = 0; i < 1199; ++i) many.push_back(B("n" + std::to_string(i), "Page " + std::to_string(i), "https://n" + std::to_string(i) + ".test/"));
    safari.rootItems.push_back(F("big", "Big", many));

    int saves = 0;
    int whole = 0;
    // Starting from 0 makes the first save count as a whole write.
    ino_t file = 0;
    world.run(safari, SyncConsent::none, [&](SyncRunner& runner, FakeProfileClient&) {
        runner.stateStore.afterSave = [&](const SyncState& held) {
            ++saves;
            struct stat info {};
            ASSERT_EQ(::stat(world.stateFile().c_str(), &info), 0);
            // Written whole: a new file took the old one's place.
            if (info.st_ino != file) ++whole;
            file = info.st_ino;
            EXPECT_EQ(world.state(), held) << "save " << saves;
        };
    });
    EXPECT_EQ(world.lastApplies(), 3u);
    // Three batches each save a record and a reply, and one final save follows, giving 7.
    EXPECT_EQ(saves, 7) << "a record and a reply for each batch, and the final save";
    EXPECT_EQ(whole, 2);
    // The journal is gone once the final whole write has taken in its entries.
    EXPECT_FALSE(std::filesystem::exists(SyncStateJournal::beside(world.stateFile()).url));
    EXPECT_EQ(mismatch(safari, world), "");
}

TEST_F(SyncScenarioTest, ARefusedURLIsLeftOutOfTheNextRuns) {
    startSyncing();
    // The browser fails any apply that holds this URL, so the batch with both new bookmarks fails.
    world.browser.refuseURL("https://refused.test/", FakeBrowser::Refusal::failure);
    safari.favoritesBar.children.push_back(B("bad", "Refused", "https://refused.test/"));
    safari.favoritesBar.children.push_back(B("good", "Fine", "https://fine.test/"));

    try {
        world.run(safari);
        ADD_FAILURE() << "the refusal ends the run";
    } catch (const SyncRunError& error) {
        EXPECT_EQ(error.kind, SyncRunError::Kind::applyFailed);
        EXPECT_EQ(error.text, "Invalid URL.");
    }
    // The refused URL is stored and the in-flight record is cleared even though the run threw.
    EXPECT_EQ(world.storedProfile()->rejectedURLs, (std::vector<std::string>{"https://refused.test/"}));
    EXPECT_FALSE(world.storedProfile()->inFlight);

    SyncResult next = world.run(safari);
    // The failed run wrote neither bookmark, since the next run still adds Fine. The second count
    // is 1 in both later runs while the refused URL stays stored.
    EXPECT_EQ(next, (SyncResult{SyncOutcome::applied({1, 0, 0, 0}), 1, 0, 0}));
    EXPECT_EQ(world.run(safari), (SyncResult{SyncOutcome::upToDate(), 1, 0, 0}));
    // The refused bookmark is removed from the reference before comparing, since the browser never
    // received it.
    safari.favoritesBar.children.erase(safari.favoritesBar.children.end() - 2);
    EXPECT_EQ(mismatch(safari, world), "");
}

TEST_F(SyncScenarioTest, AFolderRemovalTheBrowserSkipsKeepsItsLinkAndIsNotCounted) {
    startSyncing();
    // Index 1 of the favorites bar is the Work folder f1, and its Chrome id is read before the
    // run.
    safari.favoritesBar.children.erase(safari.favoritesBar.children.begin() + 1);  // the Work folder
    std::string work = world.storedProfile()->links.at("f1").chromeID;

    SyncResult result = world.run(safari, SyncConsent::none, [&](SyncRunner&, FakeProfileClient& client) {
        // The user adds a bookmark to the folder while the run plans.
        client.beforeRequest = [&](const FakeProfileClient::Request& request) {
            if (request.kind != Kind::apply) return;
            world.browser.apply({ChromeOperation::create("u", ChromeNodeRef::existing(work), 0, "Mine", "https://mine.test/")});
        };
    });

    // The skipped removal is not counted among the applied changes and shows in the third count
    // instead.
    EXPECT_EQ(result, (SyncResult{SyncOutcome::applied({0, 0, 0, 0}), 0, 1, 0}));
    std::optional<SyncState::Profile> stored = world.storedProfile();
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->links.count("f1"), 1u);
    EXPECT_EQ(stored->links.at("f1").chromeID, work);
    EXPECT_TRUE(world.browser.contains(work));
}

class AccountSyncedTargetTest : public ::testing::Test {
protected:
    inline static const MacIdentity thisMac{"0a1b2c3d", "Desk"};
    SafariBookmarks safari = reference({B("a1", "News", "https://news.test/")}, {B("l1", "Bank", "https://bank.test/")});

    // Records a failure and returns no consent when the result is not waiting for confirmation.
    static SyncConsent confirming(const SyncResult& result) {
        const auto* waiting = result.outcome.as<SyncOutcome::NeedsConfirmation>();
        EXPECT_TRUE(waiting);
        return waiting ? SyncConsent::confirming(waiting->request, false) : SyncConsent::none;
    }
    // Lists the titles of the children of the tree's second root, where the writer marker folder
    // is kept.
    static std::vector<std::string> otherTitles(SyncWorld& world) {
        std::vector<std::string> titles;
        ChromeBookmarks tree = world.browser.tree();
        for (const BookmarkNode& child : tree.roots[1].folder.children) titles.push_back(child.title);
        return titles;
    }
};

TEST_F(AccountSyncedTargetTest, AWriterCreatesItsMarkerAtTheEndOfOtherBookmarks) {
    SyncWorld world(profile({}, {}, true));
    world.thisMac = thisMac;
    // The inner run asks, and its request confirms the outer run.
    SyncResult applied = world.run(safari, confirming(world.run(safari)));
    EXPECT_EQ(applied.outcome, SyncOutcome::applied({2, 0, 0, 0}));
    std::vector<FakeProfileClient::Request> applies = world.lastClient().requests(Kind::apply);
    ASSERT_EQ(applies.size(), 2u);
    // The second batch only creates this Mac's marker under folder "2" at index 1, after Bank at
    // index 0.
    EXPECT_EQ(applies[1].operations,
              (std::vector<ChromeOperation>{ChromeOperation::create(SyncRunner::writerMarkerRef, ChromeNodeRef::existing("2"), 1,
                                                                    WriterMarker::title(thisMac))}));
    EXPECT_EQ(otherTitles(world), (std::vector<std::string>{"Bank", WriterMarker::title(thisMac)}));
    EXPECT_EQ(world.storedProfile()->targets, (TargetFolders{"1", "2", true}));

    // Once the marker exists, a repeat run finds nothing to write.
    EXPECT_EQ(world.run(safari).outcome, SyncOutcome::upToDate());
    EXPECT_EQ(world.lastApplies(), 0u);
}

TEST_F(AccountSyncedTargetTest, ATargetAnotherComputerWritesStandsByUntilTheUserTakesOver) {
    const MacIdentity laptop{"99887766", "Laptop"};
    // Folder "20" carries the laptop's marker, so this Mac treats the laptop as the target's
    // writer.
    SyncWorld world(profile({}, {F("20", WriterMarker::title(laptop), {}, 5)}, true));
    world.thisMac = thisMac;

    // On standby the run reports the marker's name and saves nothing.
    EXPECT_EQ(world.run(safari), (SyncResult{SyncOutcome::standby("Laptop"), 0, 0, 0}));
    EXPECT_EQ(world.lastApplies(), 0u);
    EXPECT_FALSE(std::filesystem::exists(world.stateFile()));

    SyncConsent takeOver;
    takeOver.takeOver = true;
    // Taking over replaces the laptop's marker with this Mac's marker, yet the run still asks
    // before the first sync.
    SyncResult asked = world.run(safari, takeOver);
    ASSERT_TRUE(asked.outcome.as<SyncOutcome::NeedsConfirmation>()) << "a first sync still waits for the user";
    EXPECT_EQ(otherTitles(world), (std::vector<std::string>{WriterMarker::title(thisMac)}));

    SyncResult applied = world.run(safari, confirming(asked));
    EXPECT_EQ(applied.outcome, SyncOutcome::applied({2, 0, 0, 0}));
    // Only the reference bookmarks are written in one batch, because the marker was placed ahead
    // of Bank during take-over.
    EXPECT_EQ(world.lastApplies(), 1u) << "its marker is already first";
    EXPECT_EQ(otherTitles(world), (std::vector<std::string>{WriterMarker::title(thisMac), "Bank"}));
    EXPECT_EQ(mismatch(safari, world, ChromeOnlyItems::keep), "");
}

}  // namespace
}  // namespace quendral::testing
