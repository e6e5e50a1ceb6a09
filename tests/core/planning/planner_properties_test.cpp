// Randomized trees with fixed seeds: each case plans a first sync and a sync
// after edits on both sides, applies the plans with the fake browser and
// checks what must hold for every plan.

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>

#include "core/model/bookmark_walk.h"
#include "core/support/json_writer.h"
#include "tests/support/planning_fixtures.h"

namespace quendral::testing {
namespace {

// The titles mix near-duplicates that differ only in case, surrounding whitespace or a control
// character, along with non-ASCII text, an empty title and an exact repeat, so matching by title
// meets both ties and close misses.
const std::vector<std::string> titles{"Alpha", "alpha", " Alpha", "Alpha\t", "Beta", "Caf\xC3\xA9",
                                      "Line\nbreak", "\xCE\xA9mega", "", "Beta"};
// The URLs differ in scheme case, trailing slash, fragment and a non-ASCII query, so
// canonicalization decides which ones count as the same.
const std::vector<std::string> urls{"https://a.test/1",  "HTTPS://A.test/1",    "https://b.test",
                                    "https://b.test/",   "http://c.test/x",     "https://d.test/?q=\xC3\xA9",
                                    "https://e.test/e", "https://a.test/1#top"};

using Children = std::vector<BookmarkNode>;

// Draws every random choice from one mt19937 seeded by the test parameter, so a seed replays the
// same trees and edits only while the calls happen in the same order. Reference ids count up as
// "r1", "r2" and so on, target ids start at 100, and target dates start at 1,000,000 unless dates
// are shared.
class Scenario {
public:
    explicit Scenario(unsigned seed) : random_(seed) {}

    // Uniform from 0 to bound - 1; bound must be at least 1, which callers get by adding 1 to a
    // size or by passing a positive constant.
    int below(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random_); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T>
    const T& pick(const std::vector<T>& from) {
        // from must not be empty.
        return from[static_cast<std::size_t>(below(static_cast<int>(from.size())))];
    }

    BookmarkNode referenceItem(int depth) {
        std::string id = "r" + std::to_string(nextReference_++);
        // Below depth 3, three draws in ten become folders of up to four children, so reference
        // folders appear only at depths 0 to 2.
        if (depth < 3 && chance(30)) return F(id, pick(titles), referenceItems(depth + 1, 4));
        return B(id, pick(titles), pick(urls));
    }
    Children referenceItems(int depth, int most) {
        Children items;
        // count is drawn once, from 0 to most, before any item is made.
        for (int count = below(most + 1); count > 0; --count) items.push_back(referenceItem(depth));
        return items;
    }
    SafariBookmarks referenceTree() {
        SafariBookmarks safari = reference(referenceItems(0, 5), referenceItems(0, 3));
        // A menu exists in six draws of ten, which is why editReference and containerOf check for
        // it.
        if (chance(60)) safari.bookmarksMenu = F("menu", "Menu", referenceItems(0, 4));
        return safari;
    }

    BookmarkNode targetItem(int depth) {
        std::string id = std::to_string(nextTarget_++);
        // The date is taken before the children are built, so with unshared dates a folder is
        // older than everything inside it.
        double date = nextDate();
        if (depth < 3 && chance(30)) {
            Children children;
            for (int count = below(4); count > 0; --count) children.push_back(targetItem(depth + 1));
            return F(id, pick(titles), std::move(children), date);
        }
        // Target URLs are stored already canonical, as testCanonicalURL returns them.
        return B(id, pick(titles), *testCanonicalURL(pick(urls)), date);
    }
    Children targetItems(int most) {
        Children items;
        // Items start at depth 1, so target folders nest one level less deeply than reference
        // ones.
        for (int count = below(most + 1); count > 0; --count) items.push_back(targetItem(1));
        return items;
    }
    // Unrelated content, or none; sometimes writer-marker folders in Other.
    ChromeBookmarks targetTree(std::set<std::string, CanonicalLess>& untouchable) {
        bool syncing = chance(30);
        // A quarter of profiles start with an empty bar and Other; three in ten are
        // account-synced.
        ChromeBookmarks chrome = chance(25) ? profile({}, {}, syncing) : profile(targetItems(4), targetItems(4), syncing);
        // roots[2] is filled in every profile; sync checks that no plan changes it.
        chrome.roots[2].folder.children = targetItems(2);
        if (chance(40)) {
            auto& other = chrome.roots[1].folder.children;
            auto at = other.begin() + below(static_cast<int>(other.size()) + 1);
            // The marker id is drawn after its children's ids. It is recorded as untouchable so
            // that sync can check no operation names it and editTarget leaves it alone.
            BookmarkNode marker = F(std::to_string(nextTarget_++), "Quendral \xC2\xB7 Mac (0a1b2c3d)", targetItems(2), nextDate());
            untouchable.insert(marker.id);
            other.insert(at, std::move(marker));
        }
        return chrome;
    }

    // With shared dates every target node, and every node the fake browser creates through the
    // clock, gets 1000, so dates stop telling nodes apart.
    double nextDate() { return sharedDates_ ? 1000.0 : static_cast<double>(date_++); }
    FakeBrowser::Clock clock() {
        // The clock captures this, so the Scenario must outlive the FakeBrowser that holds the
        // clock; the test declares the Scenario first.
        return [this] { return nextDate(); };
    }
    void shareDates(bool shared) { sharedDates_ = shared; }
    bool sharesDates() const { return sharedDates_; }

    // One edit of the reference: retitle, new URL, delete, add, move, reorder.
    void editReference(SafariBookmarks& safari) {
        // folders holds each children vector and ownerIDs holds, in parallel, the id of its owner,
        // with "" standing for the root items.
        std::vector<Children*> folders{&safari.favoritesBar.children, &safari.rootItems};
        std::vector<std::string> ownerIDs{"bar", ""};
        if (safari.bookmarksMenu) {
            folders.push_back(&safari.bookmarksMenu->children);
            ownerIDs.push_back("menu");
        }
        // The loop is indexed rather than range-based because folders grows inside it; the node
        // pointers stay valid, since only the list of pointers grows.
        for (std::size_t i = 0; i < folders.size(); ++i) {
            for (BookmarkNode& node : *folders[i]) {
                if (!node.isFolder()) continue;
                folders.push_back(&node.children);
                ownerIDs.push_back(node.id);
            }
        }
        Children& from = *pick(folders);
        // An empty container can only receive an item.
        if (from.empty()) {
            from.push_back(referenceItem(2));
            return;
        }
        auto index = static_cast<std::size_t>(below(static_cast<int>(from.size())));
        // Six edit kinds with equal chance: retitle, new URL (bookmarks only), delete, insert,
        // move, and a swap that may pick the same index and change nothing.
        switch (below(6)) {
            case 0: from[index].title = pick(titles); break;
            case 1:
                if (!from[index].isFolder()) from[index].url = pick(urls);
                break;
            case 2: from.erase(from.begin() + static_cast<std::ptrdiff_t>(index)); break;
            case 3: from.insert(from.begin() + below(static_cast<int>(from.size()) + 1), referenceItem(2)); break;
            case 4: {
                // Vectors move when others change: find the destination again by its owner's id.
                BookmarkNode moved = from[index];
                std::string destination = pick(ownerIDs);
                // Moving a node into itself or into its own subtree is skipped by returning early.
                for (const BookmarkNode* node : allNodes({&from[index]})) {
                    if (node->id == destination) return;
                }
                from.erase(from.begin() + static_cast<std::ptrdiff_t>(index));
                Children& to = containerOf(safari, destination);
                to.insert(to.begin() + below(static_cast<int>(to.size()) + 1), std::move(moved));
                break;
            }
            default: std::swap(from[index], from[static_cast<std::size_t>(below(static_cast<int>(from.size())))]);
        }
    }

    static Children& containerOf(SafariBookmarks& safari, const std::string& owner) {
        // The empty owner id names the root items, matching the "" entry of ownerIDs.
        if (owner.empty()) return safari.rootItems;
        std::vector<BookmarkNode*> tops{&safari.favoritesBar};
        if (safari.bookmarksMenu) tops.push_back(&*safari.bookmarksMenu);
        for (BookmarkNode& item : safari.rootItems) tops.push_back(&item);
        Children* found = nullptr;  // ids are unique: the first node with the id is the one
        BookmarkWalk::trees(tops, [&](BookmarkNode& node, int) {
            if (!found && node.id == owner) found = &node.children;
            return !found;
        });
        // An owner that is not found falls back to the root items.
        return found ? *found : safari.rootItems;
    }

    // One edit in the browser: a browser-only item, a retitle, a move or a removal.
    void editTarget(FakeBrowser& browser, const std::set<std::string, CanonicalLess>& untouchable) {
        ChromeBookmarks chrome = browser.tree();
        // Only the bar and Other subtrees are candidates, and the isRoot check shows that the
        // roots themselves can be picked.
        std::vector<const BookmarkNode*> nodes = allNodes({&chrome.roots[0].folder, &chrome.roots[1].folder});
        std::vector<const BookmarkNode*> folders;
        for (const BookmarkNode* node : nodes) {
            if (node->isFolder()) folders.push_back(node);
        }
        const BookmarkNode* node = pick(nodes);
        const BookmarkNode* folder = pick(folders);
        bool isRoot = node == &chrome.roots[0].folder || node == &chrome.roots[1].folder;
        // Picking an untouchable marker as node means no edit this time.
        if (untouchable.count(node->id) > 0) return;
        auto index = [&](const BookmarkNode* parent) { return below(static_cast<int>(parent->children.size()) + 1); };
        switch (below(4)) {
            case 0:
                // Creates under any folder: a bookmark in eight draws of ten, else a folder. The
                // URL is not canonicalized, unlike those targetItem makes.
                browser.apply({ChromeOperation::create("x", ChromeNodeRef::existing(folder->id), index(folder),
                                                       pick(titles), chance(80) ? std::optional(pick(urls)) : std::nullopt)});
                break;
            case 1:
                // Roots are never retitled, moved or removed.
                if (!isRoot) browser.apply({ChromeOperation::update(node->id, pick(titles), std::nullopt)});
                break;
            case 2:
                if (!isRoot) browser.apply({ChromeOperation::move(node->id, ChromeNodeRef::existing(folder->id), index(folder))});
                break;
            default:
                if (isRoot) break;
                // below shadows the member function for the rest of this case. It collects every
                // descendant id, which Remove lists as expected; a subtree holding any untouchable
                // id is left in place.
                std::vector<std::string> below;
                for (const BookmarkNode* inner : allNodes({node})) {
                    if (inner != node) below.push_back(inner->id);
                }
                for (const std::string& id : below) {
                    if (untouchable.count(id) > 0) return;
                }
                browser.apply({ChromeOperation::remove(node->id, node->isFolder(), below)});
        }
    }

private:
    std::mt19937 random_;
    int nextReference_ = 1;
    int nextTarget_ = 100;
    std::int64_t date_ = 1'000'000;
    bool sharedDates_ = false;
};

// Joins one JSON line per operation and canonicalizes the whole text, so plans that differ only in
// Unicode spelling compare equal.
std::string canonicalJSON(const std::vector<ChromeOperation>& operations) {
    std::string all;
    for (const ChromeOperation& operation : operations) all += operation.toJson().dump() + "\n";
    return text::canonical(all);
}

// Rewrites titles and URLs in place in every node under tops.
void decompose(const std::vector<BookmarkNode*>& tops) {
    BookmarkWalk::trees(tops, [](BookmarkNode& node) {
        node.title = decomposed(node.title);
        if (node.url) node.url = decomposed(*node.url);
    });
}

// The same trees with every title and URL in decomposed (NFD) spelling.
SafariBookmarks decomposedReference(const SafariBookmarks& safari) {
    SafariBookmarks copy = safari;
    std::vector<BookmarkNode*> tops{&copy.favoritesBar};
    if (copy.bookmarksMenu) tops.push_back(&*copy.bookmarksMenu);
    for (BookmarkNode& item : copy.rootItems) tops.push_back(&item);
    decompose(tops);
    return copy;
}

ChromeBookmarks decomposedTarget(const ChromeBookmarks& chrome) {
    ChromeBookmarks copy = chrome;
    std::vector<BookmarkNode*> tops;
    // All roots, the third included, are decomposed.
    for (ChromeBookmarks::Root& root : copy.roots) tops.push_back(&root.folder);
    decompose(tops);
    return copy;
}

// What one sync yields: the plan, how applying it went, and the links to store for the next sync.
struct Outcome {
    SyncPlan plan;
    ApplyResult applied;
    TextMap<LinkRecord> links;
};

class PlannerPropertiesTest : public ::testing::TestWithParam<unsigned> {
protected:
    // Plans, applies and checks one sync; gives the plan and the links to keep.
    Outcome sync(Scenario& scenario, FakeBrowser& browser, const SafariBookmarks& safari,
                 const TextMap<LinkRecord>& links, const PlanOptions& options, const std::string& step) {
        SCOPED_TRACE(step);
        ChromeBookmarks before = browser.tree();
        SyncPlan plan = planner_.plan(safari, before, links, options);
        // Planning twice from the same inputs must give equal plans.
        EXPECT_EQ(plan, planner_.plan(safari, before, links, options)) << "the same inputs give the same plan";
        checkCounts(plan, options);
        checkUnicode(safari, before, links, options, plan);

        // The fake browser must run every operation, with no failure and nothing skipped.
        ApplyResult applied = browser.apply(plan.operations);
        EXPECT_FALSE(applied.failure) << applied.failure.value_or("") << " at " << applied.completed;
        EXPECT_EQ(applied.completed, static_cast<int>(plan.operations.size()));
        EXPECT_TRUE(applied.skipped.empty());
        ChromeBookmarks after = browser.tree();
        EXPECT_EQ(after.roots[2], before.roots[2]) << "the mobile root is never touched";
        for (const ChromeOperation& operation : plan.operations) {
            // Creates carry no existing id and map to ""; other operations give their id field, or
            // "" when their type has none.
            std::string id = operation.as<ChromeOperation::Create>() ? "" : std::visit([](const auto& op) {
                if constexpr (requires { op.id; }) return op.id;
                return std::string();
            }, operation.value);
            // No operation may name node "1" or "2", nor any marker.
            EXPECT_NE(id, "1");
            EXPECT_NE(id, "2");
            EXPECT_EQ(options.untouchable.count(id), 0u) << "a marker was touched: " << id;
        }
        // With Chrome-only items kept, every removal must name a node that some stored link
        // recorded; this is not required when full adoption meets shared dates.
        if (options.chromeOnly == ChromeOnlyItems::keep && (options.adoption == AdoptionPolicy::exactOnly || !scenario.sharesDates())) {
            for (const std::string& id : plan.removedIDs) {
                bool wasLinked = std::any_of(links.begin(), links.end(),
                                             [&](const auto& link) { return text::canonicallyEqual(link.second.chromeID, id); });
                EXPECT_TRUE(wasLinked) << "removed an item no link named: " << id;
            }
        }

        // kept is what storedLinks derives from the plan, the apply result and both trees; it
        // feeds the convergence check, the re-plan and the next sync.
        TextMap<LinkRecord> kept = storedLinks(plan, applied, safari, before, after);
        Convergence convergence(safari, kept, options.untouchable, options.chromeOnly);
        // Both the bar and Other must now match the reference as Convergence judges it, with an
        // empty string meaning no mismatch.
        EXPECT_EQ(convergence.mismatch(safari.favoritesBar.children, after.roots[0].folder, "bar"), "");
        EXPECT_EQ(convergence.mismatch(otherPair(safari), after.roots[1].folder, "other"), "");

        // Planning again at once, under either adoption policy, must change nothing and report no
        // distrusted, missing or moved links.
        for (AdoptionPolicy adoption : {AdoptionPolicy::exactOnly, AdoptionPolicy::full}) {
            PlanOptions again = options;
            again.adoption = adoption;
            SyncPlan next = planner_.plan(safari, after, kept, again);
            EXPECT_TRUE(next.operations.empty()) << "planning again changes something: " << canonicalJSON(next.operations);
            EXPECT_EQ(next.distrustedLinks, 0);
            EXPECT_EQ(next.missingLinks, 0);
            EXPECT_EQ(next.movedFromOtherFolders, 0);
        }
        return {plan, applied, kept};
    }

    // Recounts the plan's operations and checks them against what the plan reports. For example, a
    // Remove listing two expected descendants adds 3 to removed and puts three ids in removedIDs.
    void checkCounts(const SyncPlan& plan, const PlanOptions& options) {
        SyncSummary counted;
        std::set<std::string, CanonicalLess> removed;
        std::set<std::string> references;
        int creates = 0;
        for (const ChromeOperation& operation : plan.operations) {
            if (auto create = operation.as<ChromeOperation::Create>()) {
                ++counted.added;
                // Creation refs run "new-1", "new-2" and so on in operation order.
                EXPECT_EQ(create->ref, "new-" + std::to_string(++creates));
                references.insert(create->ref);
            }
            if (operation.as<ChromeOperation::Update>()) ++counted.updated;
            if (operation.as<ChromeOperation::Move>()) ++counted.moved;
            if (auto remove = operation.as<ChromeOperation::Remove>()) {
                counted.removed += 1 + static_cast<int>(remove->expected.size());
                removed.insert(remove->id);
                removed.insert(remove->expected.begin(), remove->expected.end());
            }
        }
        EXPECT_EQ(plan.summary, counted);
        EXPECT_EQ(plan.removedIDs, removed);
        // pendingCreations must hold exactly the refs of the creates, one entry each.
        EXPECT_EQ(plan.pendingCreations.size(), references.size());
        for (const auto& [reference, unused] : plan.pendingCreations) {
            EXPECT_EQ(references.count(reference), 1u);
        }
        std::set<std::string> targets;
        for (const auto& [unused, node] : plan.links) {
            // The "+" keeps a created ref apart from an existing node with the same text; any node
            // reached by two links fails.
            EXPECT_TRUE(targets.insert((node.isCreated() ? "+" : "") + node.value).second) << "one node, two links";
        }
        if (options.chromeOnly != ChromeOnlyItems::keep) {
            EXPECT_EQ(plan.chromeOnlyCopies, 0);
        }
        // Confirmation is required exactly when removals, or updates plus moves, exceed their
        // limit as measured against the trusted links.
        EXPECT_EQ(plan.requiresConfirmation,
                  planner_.limits.exceedsRemovals(plan.summary.removed, plan.trustedLinks) ||
                      planner_.limits.exceedsChanges(plan.summary.updated + plan.summary.moved, plan.trustedLinks));
    }

    void checkUnicode(const SafariBookmarks& safari, const ChromeBookmarks& chrome, const TextMap<LinkRecord>& links,
                      const PlanOptions& options, const SyncPlan& plan) {
        // The same links with NFD-spelled trees must give canonical-equal operations and the same
        // summary.
        SyncPlan spelled = planner_.plan(decomposedReference(safari), decomposedTarget(chrome), links, options);
        EXPECT_EQ(canonicalJSON(spelled.operations), canonicalJSON(plan.operations)) << "NFD spelling changes the plan";
        EXPECT_EQ(spelled.summary, plan.summary);
    }

    // One planner serves every plan of a test; checkCounts also reads its limits.
    SafariToChromePlanner planner_;
};

TEST_P(PlannerPropertiesTest, FirstSyncThenEditsOnBothSides) {
    Scenario scenario(GetParam());
    // The order of the draws below is part of what a seed reproduces; dates are shared in two
    // draws of ten.
    scenario.shareDates(scenario.chance(20));
    PlanOptions options;
    options.adoption = scenario.chance(50) ? AdoptionPolicy::full : AdoptionPolicy::exactOnly;
    options.chromeOnly = scenario.pick(std::vector{ChromeOnlyItems::keep, ChromeOnlyItems::remove, ChromeOnlyItems::removeCopies});
    options.canonicalURL = testCanonicalURL;
    SafariBookmarks safari = scenario.referenceTree();
    ChromeBookmarks start = scenario.targetTree(options.untouchable);
    FakeBrowser browser(start, testCanonicalURL, scenario.clock());

    // The first sync starts with no links.
    Outcome first = sync(scenario, browser, safari, {}, options, "first sync");
    if (options.chromeOnly == ChromeOnlyItems::keep) {
        for (const ChromeOperation& operation : first.plan.operations) {
            EXPECT_FALSE(operation.as<ChromeOperation::Remove>()) << "nothing is linked yet, so nothing is removed";
        }
    }

    // Up to five edits on each side; the second sync starts from the first sync's stored links.
    for (int edits = scenario.below(6); edits > 0; --edits) scenario.editReference(safari);
    for (int edits = scenario.below(6); edits > 0; --edits) scenario.editTarget(browser, options.untouchable);
    // Adoption is drawn anew for the second sync.
    options.adoption = scenario.chance(50) ? AdoptionPolicy::full : AdoptionPolicy::exactOnly;
    sync(scenario, browser, safari, first.links, options, "after edits");
}

// Seeds 1 to 300, since the range's end is exclusive.
INSTANTIATE_TEST_SUITE_P(Seeds, PlannerPropertiesTest, ::testing::Range(1u, 301u));

}  // namespace
}  // namespace quendral::testing
