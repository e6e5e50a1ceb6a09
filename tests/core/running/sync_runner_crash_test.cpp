// A sync stopped at every point where the application could die or lose its
// connection: before each request, after the browser ran it but before the
// reply, in the middle of a batch, before and after each save, in the middle
// of each entry appended to the state's journal. The browser then keeps or
// forgets what it ran (the user may edit the reference meanwhile), and fresh
// runners run until the target is synced. Whatever the stop, the target ends
// equal to the reference with nothing doubled or lost, and the state file
// agrees with it.

#include <gtest/gtest.h>

#include "core/model/chrome_text.h"
#include "core/model/sync_state_store.h"
#include "tests/support/planning_fixtures.h"
#include "tests/support/stopper.h"
#include "tests/support/sync_world.h"

namespace quendral::testing {
namespace {

using IDs = std::set<std::string, CanonicalLess>;

const MacIdentity thisMac{"0a1b2c3d", "Desk"};
const std::string refusedURL = "https://refused.test/";

// ---- The fixture -------------------------------------------------------------

SafariBookmarks firstReference() {
    return reference(
        {B("a1", "News", "https://news.test/"),
         F("f1", "Work",
           {B("w1", "Mail", "https://mail.test/"), B("w2", "Docs", "https://docs.test/"), B("w3", "Wiki", "https://wiki.test/"),
            F("f1a", "Projects", {B("p1", "Alpha", "https://alpha.test/"), B("p2", "Beta", "https://beta.test/")})}),
         B("a2", "Shop", "https://shop.test/"), B("a3", "Maps", "https://maps.test/")},
        {F("f2", "Reading", {B("r1", "Essay", "https://essay.test/"), B("r2", "Poem", "https://poem.test/"), B("r3", "Novel", "https://novel.test/")}),
         F("f3", "Old", {B("o1", "Fax", "https://fax.test/"), B("o2", "Pager", "https://pager.test/"), F("f3a", "Archive", {B("o3", "Telex", "https://telex.test/")})}),
         B("l1", "Bank", "https://bank.test/"), B("l2", "Weather", "https://weather.test/")});
}

// Creations inside new folders (across batches), renames, an address change,
// moves, the removal of a folder with its content, a refused address.
SafariBookmarks editedReference(const std::string& newTitleSuffix = "") {
    auto title = [&](const std::string& text) { return text + newTitleSuffix; };
    return reference(
        {B("a1", "Daily News", "https://news.test/"),
         F("f1", "Work", {B("w1", "Mail", "https://mail.test/"), B("w2", "Docs", "https://docs.test/"), B("p1", "Alpha", "https://alpha.test/"),
                          F("f1a", "Projects", {B("p2", "Beta", "https://beta.test/")})}),
         F("f4", title("Travel"),
           {B("t1", title("Flights"), "https://flights.test/"), B("t2", title("Hotels"), "https://hotels.test/"),
            F("f4a", title("Trains"), {B("t3", title("Rail"), "https://rail.test/"), B("t4", title("Metro"), "https://metro.test/")}),
            B("bad", title("Broken"), refusedURL), B("t5", title("Ferries"), "https://ferries.test/")}),
         B("a2", "Shop", "https://shop.test/new")},
        {F("f2", "Books", {B("r1", "Essay", "https://essay.test/"), B("r2", "Poems", "https://poem.test/"), B("r3", "Novel", "https://novel.test/"),
                           B("w3", "Wiki", "https://wiki.test/")}),
         B("a3", "Maps", "https://maps.test/"),
         F("f5", title("Recipes"), {B("c1", title("Soup"), "https://soup.test/"), B("c2", title("Bread"), "https://bread.test/"),
                                    B("c3", title("Cake"), "https://cake.test/")}),
         B("l1", "Bank", "https://bank.test/"), B("l2", "Weather", "https://weather.test/")});
}

struct Variant {
    // Which stops a variant runs: all of them; those of the last run, which
    // writes the last batches and the writer marker; those where the result
    // of a batch is lost.
    enum class Stops { all, lastRun, lostResults };

    const char* name;
    ChromeOnlyItems chromeOnly;
    bool account;          // the roots sync with an account: a writer marker is kept
    std::string suffix;    // appended to the new items' titles
    std::function<std::string(const std::string&)> storedTitle;  // how the browser stores titles
    Stops stops = Stops::all;
    // After the stop the browser restarts (its results are gone) and the user
    // gives the new items' titles this suffix instead; none: neither happens.
    std::optional<std::string> editedSuffix = std::nullopt;
};

// A target synced with the first reference, in batches of at most four
// operations, which the user then fills with an item of their own.
std::unique_ptr<SyncWorld> syncedTarget(const Variant& variant) {
    auto world = std::make_unique<SyncWorld>(profile({}, {}, variant.account));
    world->batchLimits = BatchLimits{BatchLimits::standard.maxBytes, 4};
    world->chromeOnly = variant.chromeOnly;
    if (variant.account) world->thisMac = thisMac;
    EXPECT_TRUE(world->runConfirmed(firstReference()).outcome.as<SyncOutcome::Applied>());
    world->browser.apply({ChromeOperation::create("mine", ChromeNodeRef::existing("1"), 1, "Mine", "https://mine.test/")});
    // The marker is gone (the user removed it): the runs ahead make it again.
    for (const WriterMarker& marker : WriterMarker::markers(world->browser.tree().roots[1].folder)) {
        world->browser.apply({ChromeOperation::remove(marker.nodeID, true)});
    }
    world->browser.refuseURL(refusedURL, FakeBrowser::Refusal::failure);
    if (variant.storedTitle) world->browser.storeTitlesAs(variant.storedTitle);
    return world;
}

// Hooks a stopper to each run of a world.
SyncWorld::Setup hooked(Stopper& stopper) {
    return [&stopper](SyncRunner& runner, FakeProfileClient& client) {
        stopper.hook(runner);
        stopper.hook(client);
    };
}

// ---- Running until synced ---------------------------------------------------------

struct Drive {
    int asks = 0;         // runs that waited for the user
    int failures = 0;     // runs the browser's refusal of an address ended
    bool settled = false;
    bool redundant = false;  // forgetting changed nothing: the same case as keeping
};

// Runs fresh runners until one applies or finds nothing to do; answers a
// request for confirmation as the user would; after the stop the browser
// forgets its results when `forget` says so. With `edited`, the browser
// restarts after the stop and the runs from then on sync that reference.
Drive drive(SyncWorld& world, const SafariBookmarks& safari, Stopper& stopper, bool forget,
            const SafariBookmarks* edited = nullptr) {
    Drive result;
    SyncConsent consent = SyncConsent::none;
    const SafariBookmarks* current = &safari;
    for (int run = 0; run < 8; ++run) {
        SyncConsent given = std::exchange(consent, SyncConsent::none);
        try {
            SyncResult outcome = world.run(*current, given, hooked(stopper));
            if (const auto* waiting = outcome.outcome.as<SyncOutcome::NeedsConfirmation>()) {
                ++result.asks;
                consent = SyncConsent::confirming(waiting->request, false);
                continue;
            }
            result.settled = outcome.outcome.as<SyncOutcome::Applied>() || outcome.outcome == SyncOutcome::upToDate();
            EXPECT_TRUE(result.settled) << "a run stood by";
            return result;
        } catch (const Interrupted&) {
            if (edited) {
                world.browser.forgetResults();
                current = edited;
                continue;
            }
            if (!forget) continue;
            // Only a result the next run will ask for makes forgetting matter.
            std::optional<SyncState::Profile> stored = world.storedProfile();
            if (!stored || !stored->inFlight || !world.browser.storedResult(stored->inFlight->requestID)) {
                result.redundant = true;
                return result;
            }
            world.browser.forgetResults();
        } catch (const SyncRunError& error) {
            EXPECT_EQ(error.kind, SyncRunError::Kind::applyFailed) << error.what();
            EXPECT_EQ(error.text, "Invalid URL.");
            ++result.failures;
        }
    }
    ADD_FAILURE() << "no run settled";
    return result;
}

// ---- What must hold after every case ------------------------------------------------

// The reference without what cannot be synced.
SafariBookmarks desiredOf(const SafariBookmarks& safari, const SyncWorld& world, const SyncState::Profile& stored) {
    SyncRunner::CanonicalMap canonical;
    for (const std::string& url : safari.bookmarkURLs()) {
        if (auto form = world.browser.canonical(url)) canonical.emplace(url, *form);
    }
    return SyncRunner::syncableBookmarks(safari, canonical, stored.rejectedURLs).bookmarks;
}

IDs markerIDs(const ChromeBookmarks& tree) {
    IDs ids;
    for (const WriterMarker& marker : WriterMarker::markers(tree.roots[1].folder)) ids.insert(marker.nodeID);
    return ids;
}

using Copies = std::map<std::pair<std::string, std::string>, int>;

// Items under the synced roots, markers aside, by (title, URL).
Copies copies(const ChromeBookmarks& tree) {
    IDs markers = markerIDs(tree);
    Copies counts;
    for (const BookmarkNode* node : allNodes({&tree.roots[0].folder, &tree.roots[1].folder})) {
        if (node == &tree.roots[0].folder || node == &tree.roots[1].folder || markers.count(node->id) > 0) continue;
        ++counts[{node->title, node->url.value_or("")}];
    }
    return counts;
}

// The reference's items as the browser stores them.
SafariBookmarks asStored(SafariBookmarks safari, const SyncWorld& world, const Variant& variant) {
    std::vector<BookmarkNode*> pending{&safari.favoritesBar};
    for (BookmarkNode& item : safari.rootItems) pending.push_back(&item);
    while (!pending.empty()) {
        BookmarkNode* node = pending.back();
        pending.pop_back();
        node->title = ChromeText::title(node->title);
        if (variant.storedTitle) node->title = variant.storedTitle(node->title);
        if (node->url) node->url = world.browser.canonical(*node->url).value_or(*node->url);
        for (BookmarkNode& child : node->children) pending.push_back(&child);
    }
    return safari;
}

Copies expectedCopies(const SafariBookmarks& stored, const Variant& variant) {
    Copies counts;
    for (const BookmarkNode* node : referenceNodes(stored)) ++counts[{node->title, node->url.value_or("")}];
    if (variant.chromeOnly == ChromeOnlyItems::keep) ++counts[{"Mine", "https://mine.test/"}];
    return counts;
}

// The state agrees with the target: no batch in flight, and every link names
// a node of its item's kind, holding what the link remembers.
std::string linkMismatch(const SafariBookmarks& desired, const SyncState::Profile& stored, const ChromeBookmarks& tree) {
    if (stored.inFlight) return "a batch is still in flight";
    TextMap<const BookmarkNode*> nodes = nodesByID(tree);
    TextMap<const BookmarkNode*> items;
    for (const BookmarkNode* item : referenceNodes(desired)) items.emplace(item->id, item);
    for (const auto& [referenceID, link] : stored.links) {
        auto item = items.find(referenceID);
        if (item == items.end()) return "a link of " + referenceID + ", which is not synced";
        auto node = nodes.find(link.chromeID);
        if (node == nodes.end()) return "the link of " + referenceID + " names no node";
        if (node->second->isFolder() != item->second->isFolder()) return "the link of " + referenceID + " names another kind";
        if (link.chromeTitle != node->second->title || link.chromeURL != node->second->url) {
            return "the link of " + referenceID + " remembers another title or address";
        }
    }
    if (stored.links.size() != items.size()) return "an item without a link";
    return "";
}

struct Settled {
    bool duplicates = false;
};

// Checks one settled case; `strict`: a copy is a failure (else it is only reported).
Settled expectSynced(SyncWorld& world, const SafariBookmarks& safari, const Variant& variant,
                     const ChromeBookmarks& before, bool strict) {
    Settled settled;
    std::optional<SyncState::Profile> stored = world.storedProfile();
    if (!stored) {
        ADD_FAILURE() << "nothing stored";
        return settled;
    }
    EXPECT_EQ(stored->rejectedURLs, (std::vector<std::string>{refusedURL}));
    SafariBookmarks desired = asStored(desiredOf(safari, world, *stored), world, variant);
    ChromeBookmarks tree = world.browser.tree();
    IDs markers = markerIDs(tree);

    EXPECT_EQ(linkMismatch(desired, *stored, tree), "");
    EXPECT_EQ(Convergence(desired, stored->links, markers, variant.chromeOnly).mismatch(desired, tree), "")
        << "the target equals the reference";
    Copies held = copies(tree);
    Copies wanted = expectedCopies(desired, variant);
    settled.duplicates = held != wanted;
    if (strict) {
        EXPECT_EQ(held, wanted) << "nothing doubled or lost";
    } else {
        for (const auto& [item, count] : wanted) EXPECT_GE(held[item], count) << "lost: " << item.first;
    }
    if (variant.account) {
        std::vector<WriterMarker> found = WriterMarker::markers(tree.roots[1].folder);
        EXPECT_EQ(found.size(), 1u) << "one writer marker";
        if (!found.empty()) {
            EXPECT_EQ(found[0].macID, thisMac.id);
        }
    }

    // A backup of the target as it was before the first write.
    BackupStore backups(world.backupFolder());
    bool kept = false;
    for (const std::filesystem::path& backup : backups.backups(world.profileID)) kept = kept || backups.load(backup) == before;
    EXPECT_TRUE(kept) << "no backup from before the first write";

    // And nothing more to do.
    SyncResult again = world.run(safari);
    EXPECT_EQ(again.outcome, SyncOutcome::upToDate());
    EXPECT_EQ(world.lastApplies(), 0u);
    return settled;
}

// ---- The matrix ----------------------------------------------------------------------

// Every stop of the runs that take `start` from the first reference to the
// edited one (the requests, the saves and the operations of each batch, as
// counted in one undisturbed pass), or those the variant asks for.
std::vector<Stop> everyStop(const SyncWorld& start, const SafariBookmarks& safari, Variant::Stops which) {
    SyncWorld probe(start);
    Stopper counter(Stop{}, probe.profileID);
    Drive undisturbed = drive(probe, safari, counter, false);
    EXPECT_TRUE(undisturbed.settled);
    EXPECT_EQ(undisturbed.asks, 1) << "the removal of a folder and its content waits for the user";
    EXPECT_EQ(undisturbed.failures, 1) << "the refused address ends one run";
    Stopper::Start from = which == Variant::Stops::lastRun ? counter.starts().back() : Stopper::Start{};
    return counter.everyStop(from, which == Variant::Stops::lostResults);
}

struct Tally {
    int cases = 0;
    int withDuplicates = 0;
    int duplicatesWhereTheBrowserKnew = 0;  // the browser kept a full result: never expected
    int cutInAppend = 0;  // stops inside an entry appended to the state's journal
};

Tally runMatrix(const Variant& variant, bool strict) {
    std::unique_ptr<SyncWorld> start = syncedTarget(variant);
    ChromeBookmarks before = start->browser.tree();
    SafariBookmarks safari = editedReference(variant.suffix);
    std::optional<SafariBookmarks> edited;
    if (variant.editedSuffix) edited = editedReference(*variant.editedSuffix);
    const SafariBookmarks& last = edited ? *edited : safari;
    Tally tally;
    for (const Stop& stop : everyStop(*start, safari, variant.stops)) {
        for (bool forget : {false, true}) {
            if (edited && !forget) continue;
            SCOPED_TRACE(std::string(variant.name) + ": " + stop.name() +
                         (edited ? ", results lost, reference edited" : forget ? ", results forgotten" : ", results kept"));
            SyncWorld world(*start);
            Stopper stopper(stop, world.profileID);
            Drive driven = drive(world, safari, stopper, forget, edited ? &*edited : nullptr);
            if (driven.redundant) continue;
            EXPECT_TRUE(stopper.fired());
            // Only a stop before anything was recorded asks the user again.
            EXPECT_LE(driven.asks, stopper.inFlightSavedBeforeStop() ? 1 : 2);
            EXPECT_LE(driven.failures, 2);
            ++tally.cases;
            if (stop.at == Stop::At::midAppend) ++tally.cutInAppend;
            if (!driven.settled) continue;
            if (expectSynced(world, last, variant, before, strict).duplicates) {
                ++tally.withDuplicates;
                bool unnoted = stop.at == Stop::At::midBatch && (!stop.cut.resultStored || stop.cut.lastUnrecorded);
                if (!forget && !unnoted) ++tally.duplicatesWhereTheBrowserKnew;
            }
        }
    }
    return tally;
}

TEST(SyncCrashTest, AStoppedRunLosesAndDoublesNothing) {
    Tally tally = runMatrix({"one-way under perfect sync", ChromeOnlyItems::remove, false, "", {}}, true);
    EXPECT_GT(tally.cases, 100);
    EXPECT_GT(tally.cutInAppend, 8) << "torn in-flight records and torn replies";
    RecordProperty("cases", tally.cases);
    RecordProperty("casesCutInAppend", tally.cutInAppend);
}

// The stops of the last run, which writes the last batches and then makes
// the writer marker again; the others are the same as above.
TEST(SyncCrashTest, AStoppedRunOfAnAccountSyncedTargetLeavesOneWriterMarker) {
    Tally tally = runMatrix({"account-synced, browser-only items kept", ChromeOnlyItems::keep, true, "", {},
                             Variant::Stops::lastRun},
                            true);
    EXPECT_GT(tally.cases, 30);
    RecordProperty("cases", tally.cases);
}

// The browser restarts after the stop, so the interrupted batch's result is
// gone, and the user renames the new items before the next run: what the
// batch made can no longer be adopted as an exact match, yet it is not made
// twice, though browser-only items are kept.
TEST(SyncCrashTest, AResultLostInARestartLeavesNoCopyThoughTheReferenceChangedMeanwhile) {
    Tally tally = runMatrix({"browser-only items kept, result lost, reference edited", ChromeOnlyItems::keep, false, "", {},
                             Variant::Stops::lostResults, " 2"},
                            true);
    EXPECT_GT(tally.cases, 30);
    RecordProperty("cases", tally.cases);
}

// Documented limit, not a goal: when the browser stores a title in a form of
// its own that the planner does not know (here: runs of spaces made one) and
// the result of the interrupted batch is lost (forgotten, or its last
// operation not noted), the next plan cannot tell the item the batch made
// from one the user made, and makes it again; without perfect sync the first
// copy stays. Everything else holds: nothing is lost, the links agree with
// the target, nothing more is sent, and a complete result the browser kept
// always links what was made.
TEST(SyncCrashTest, ResidualATitleStoredInAnotherFormAndALostResultLeaveACopy) {
    auto collapsed = [](const std::string& title) {
        std::string result;
        for (char c : title) {
            if (c != ' ' || result.empty() || result.back() != ' ') result += c;
        }
        return result;
    };
    Tally tally = runMatrix({"titles stored with single spaces", ChromeOnlyItems::keep, false, "  new", collapsed,
                             Variant::Stops::lostResults},
                            false);
    EXPECT_GT(tally.withDuplicates, 0) << "the documented copies appear";
    EXPECT_EQ(tally.duplicatesWhereTheBrowserKnew, 0);
    RecordProperty("cases", tally.cases);
    RecordProperty("casesWithACopy", tally.withDuplicates);
}

// ---- Named cases of a lost result ----------------------------------------------------

// The titles of a folder's items, a folder's content in braces.
std::string outline(const BookmarkNode& folder) {
    std::string text;
    for (const BookmarkNode& child : folder.children) {
        if (!text.empty()) text += ", ";
        text += child.title;
        if (child.isFolder()) text += "{" + outline(child) + "}";
    }
    return text;
}

// The kinds of a batch's operations, in order.
std::string kinds(const std::vector<ChromeOperation>& operations) {
    const char* names[] = {"create", "update", "move", "remove"};
    std::string text;
    for (const ChromeOperation& operation : operations) {
        if (!text.empty()) text += ", ";
        text += names[operation.value.index()];
    }
    return text;
}

struct LostResultCase {
    const char* name;
    SafariBookmarks synced;     // what the target was synced with
    SafariBookmarks edited;     // what the interrupted run wrote, in one batch
    const char* batch;          // its operations
    int ran;                    // operations of that batch that ran
    SafariBookmarks rerun;      // the reference at the next run
    std::string bar;            // the bar as it ends
};

TEST(SyncCrashTest, WhatABatchWithALostResultMadeIsLinkedNotMadeAgain) {
    SafariBookmarks bankEdit = reference({B("m", "Maps", "https://maps.test/"),
                                          F("k", "Bank", {B("d", "Docs", "https://docs.test/"), B("n", "News 2", "https://news.test/")})});
    const std::vector<LostResultCase> cases{
        {"a folder, an item made in it, an item moved in and renamed; cut before the rename",
         reference({B("m", "Maps", "https://maps.test/"), B("n", "News", "https://news.test/")}), bankEdit,
         "create, create, move, update", 3, bankEdit, "Maps, Bank{Docs, News 2}"},
        {"an item made, then renamed in the reference before the next run",
         reference({B("m", "Maps", "https://maps.test/")}),
         reference({B("m", "Maps", "https://maps.test/"), B("h", "Home", "https://home.test/")}), "create", 1,
         reference({B("m", "Maps", "https://maps.test/"), B("h", "Shop", "https://home.test/")}), "Maps, Shop"},
    };
    for (const LostResultCase& c : cases) {
        SCOPED_TRACE(c.name);
        SyncWorld world(profile({}));
        ASSERT_EQ(world.chromeOnly, ChromeOnlyItems::keep) << "browser-only items are kept";
        ASSERT_TRUE(world.runConfirmed(c.synced).outcome.as<SyncOutcome::Applied>());

        EXPECT_THROW(world.run(c.edited, SyncConsent::none,
                               [&](SyncRunner&, FakeProfileClient& client) {
                                   client.cutNextApply = FakeProfileClient::Cut{c.ran, true, false};
                               }),
                     Interrupted);
        std::vector<FakeProfileClient::Request> applies = world.lastClient().requests(FakeProfileClient::Kind::apply);
        ASSERT_EQ(applies.size(), 1u);
        EXPECT_EQ(kinds(applies[0].operations), c.batch);
        world.browser.forgetResults();  // the browser restarts

        SyncResult rerun = world.run(c.rerun);
        EXPECT_TRUE(rerun.outcome.as<SyncOutcome::Applied>()) << ::testing::PrintToString(rerun);
        EXPECT_EQ(outline(world.browser.tree().roots[0].folder), c.bar);
        EXPECT_EQ(world.run(c.rerun).outcome, SyncOutcome::upToDate());
    }
}

}  // namespace
}  // namespace quendral::testing
