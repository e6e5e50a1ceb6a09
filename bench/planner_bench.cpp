// The planner on large trees. Each case has a Parse twin that reads both
// trees' JSON, the floor any sync pays before it plans.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/balanced_tree.h"
#include "core/model/chrome_bookmarks.h"
#include "core/model/safari_bookmarks.h"
#include "core/planning/safari_to_chrome_planner.h"
#include "core/support/json_reader.h"

namespace quendral {
namespace {

using bench::balancedReference;
using bench::emptyProfile;

// One planner input held ready: both trees, the links, the options, and both trees serialised, so
// the Parse twin reads exactly what the Plan case plans.
struct Case {
    SafariBookmarks reference;
    ChromeBookmarks target;
    // Keyed by the reference item's id, each record naming the target id made for it; empty in the
    // cases that make the planner adopt by content.
    TextMap<LinkRecord> links;
    PlanOptions options;
    // Both strings are filled by make after the trees are moved in.
    std::string referenceJSON;
    std::string targetJSON;
};

// Only the adoption policy varies between cases. Target-only items are kept, and every URL
// canonicalises to itself, so no URL lookup adds to the time.
PlanOptions optionsFor(AdoptionPolicy adoption) {
    PlanOptions options;
    options.adoption = adoption;
    options.chromeOnly = ChromeOnlyItems::keep;
    options.canonicalURL = [](const std::string& url) { return std::optional<std::string>(url); };
    return options;
}

// The target a sync of `reference` leaves, with the links it keeps; `firstID`
// apart lets a second copy stand for a browser that made its own ids.
std::pair<ChromeBookmarks, TextMap<LinkRecord>> syncedTarget(const SafariBookmarks& reference, long firstID) {
    // Root 0 is the bookmarks bar and root 1 Other bookmarks, so the reference's bar maps to the
    // bar and its loose items to Other.
    ChromeBookmarks chrome = emptyProfile();
    TextMap<LinkRecord> links;
    // Ids count up from firstID, and each date comes from the same counter: with firstID 100 the
    // first copy gets id "100" and date 1.6e12 + 100, the next "101" and 1.6e12 + 101.
    long next = firstID;
    std::vector<std::pair<const BookmarkNode*, BookmarkNode*>> pending;
    // Copies one folder's direct children and records a link for each. It then queues each source
    // child with its copy, so that child's own children are copied later; a bookmark's queued
    // entry copies nothing.
    auto enter = [&](const std::vector<BookmarkNode>& from, BookmarkNode& into) {
        for (const BookmarkNode& item : from) {
            std::string id = std::to_string(next);
            double date = 1.6e12 + static_cast<double>(next++);
            into.children.push_back(BookmarkNode(id, item.title, item.url, {}, date));
            links.emplace_hint(links.end(), item.id, LinkRecord{id, item.title, item.url, item.title, item.url, date});
        }
        // Pointers into into.children are taken only after every push_back, so no growth of that
        // vector can leave them dangling; each vector is filled once, when its folder is entered.
        for (std::size_t i = 0; i < from.size(); ++i) pending.emplace_back(&from[i], &into.children[i]);
    };
    enter(reference.favoritesBar.children, chrome.roots[0].folder);
    enter(reference.rootItems, chrome.roots[1].folder);
    // The queue is a stack, so folders are filled depth first, and ids follow that order rather
    // than the reference's.
    while (!pending.empty()) {
        auto [source, target] = pending.back();
        pending.pop_back();
        enter(source->children, *target);
    }
    return {std::move(chrome), std::move(links)};
}

// The JSON is dumped once here, outside any timed loop. It is taken from result's own trees,
// because the parameters have been moved from.
Case make(SafariBookmarks reference, ChromeBookmarks target, TextMap<LinkRecord> links, AdoptionPolicy adoption) {
    Case result{std::move(reference), std::move(target), std::move(links), optionsFor(adoption), {}, {}};
    result.referenceJSON = result.reference.toJson().dump();
    result.targetJSON = result.target.toJson().dump();
    return result;
}

// In every hundred bookmarks: one retitled, one moved to the front of the
// next folder, one removed. The balanced trees are shallow, so recursing is fine.
class Edits {
public:
    // Rebuilds a list with the edits applied, recursing into folders. One counter over all
    // bookmarks, in visiting order, picks each bookmark's edit.
    std::vector<BookmarkNode> apply(const std::vector<BookmarkNode>& items) {
        // Items set aside since the previous call go to the front of this list, the next folder
        // visited. A subfolder counts too, since the recursive call takes them first.
        std::vector<BookmarkNode> result = std::move(moving_);
        moving_.clear();
        for (const BookmarkNode& item : items) {
            if (item.isFolder()) {
                // A folder is rebuilt from its id and title only, with its children from the
                // recursive call.
                BookmarkNode folder = BookmarkNode::folder(item.id, item.title);
                folder.children = apply(item.children);
                result.push_back(std::move(folder));
                continue;
            }
            // The count is incremented first. The 1st, 101st and 201st bookmarks are set aside to
            // move, the 2nd and 102nd are removed, and the 100th and 200th are renamed; all others
            // are kept.
            switch (++seen_ % 100) {
                // Same id and URL with a new title, so a linked sync sees a rename.
                case 0: result.push_back(BookmarkNode::bookmark(item.id, item.title + " (renamed)", *item.url)); break;
                // Held until apply is next called; items still held when the last call returns are
                // never placed, so they drop out of the tree.
                case 1: moving_.push_back(item); break;
                case 2: break;
                default: result.push_back(item);
            }
        }
        return result;
    }

private:
    int seen_ = 0;
    std::vector<BookmarkNode> moving_;
};

// One Edits covers both halves, so the count and the items being moved carry over from the bar
// into the loose items.
SafariBookmarks edited(const SafariBookmarks& reference) {
    Edits edits;
    SafariBookmarks result(BookmarkNode::folder("bar", "Favourites"));
    result.favoritesBar.children = edits.apply(reference.favoritesBar.children);
    result.rootItems = edits.apply(reference.rootItems);
    return result;
}

using Maker = Case (*)(int);

// Every item is linked and nothing has changed. Target ids start at 100, clear of the profile's
// "1" to "3".
Case steady(int count) {
    SafariBookmarks reference = balancedReference(count);
    auto [target, links] = syncedTarget(reference, 100);
    return make(std::move(reference), std::move(target), std::move(links), AdoptionPolicy::exactOnly);
}

// The target and links come from the unedited tree; the planner is given the edited one.
Case onePercent(int count) {
    SafariBookmarks reference = balancedReference(count);
    auto [target, links] = syncedTarget(reference, 100);
    return make(edited(reference), std::move(target), std::move(links), AdoptionPolicy::exactOnly);
}

// The target holds a full copy but no links, so under full adoption each item must be matched by
// content.
Case adoptByContent(int count) {
    SafariBookmarks reference = balancedReference(count);
    auto [target, links] = syncedTarget(reference, 100);
    return make(std::move(reference), std::move(target), {}, AdoptionPolicy::full);
}

// Nothing to match: every reference item is new to an empty profile.
Case intoEmptyRoots(int count) {
    return make(balancedReference(count), emptyProfile(), {}, AdoptionPolicy::full);
}

// Every bookmark sits directly in the bar, in one flat folder of count items.
SafariBookmarks flatReference(int count) {
    SafariBookmarks reference(BookmarkNode::folder("bar", "Favourites"));
    for (int i = 0; i < count; ++i) {
        std::string n = std::to_string(i);
        reference.favoritesBar.children.push_back(
            BookmarkNode::bookmark("r" + n, "Bookmark " + n, "https://site" + n + ".example/"));
    }
    return reference;
}

// Synced first, then reversed, so every link still holds and only the order of the bar's items
// differs.
Case flatReversed(int count) {
    SafariBookmarks reference = flatReference(count);
    auto [target, links] = syncedTarget(reference, 100);
    auto& children = reference.favoritesBar.children;
    std::reverse(children.begin(), children.end());
    return make(std::move(reference), std::move(target), std::move(links), AdoptionPolicy::exactOnly);
}

// The target holds count linked bookmarks, and the reference holds none.
Case flatRemoved(int count) {
    auto [target, links] = syncedTarget(flatReference(count), 100);
    return make(SafariBookmarks(BookmarkNode::folder("bar", "Favourites")), std::move(target), std::move(links),
                AdoptionPolicy::exactOnly);
}

// Every bookmark moves one level down into a new folder that has no link.
Case flatMoved(int count) {
    SafariBookmarks reference = flatReference(count);
    auto [target, links] = syncedTarget(reference, 100);
    BookmarkNode folder = BookmarkNode::folder("new", "Moved here");
    folder.children = std::move(reference.favoritesBar.children);
    // A moved-from vector is only known to be valid, so it is cleared before the new folder goes
    // in.
    reference.favoritesBar.children.clear();
    reference.favoritesBar.children.push_back(std::move(folder));
    return make(std::move(reference), std::move(target), std::move(links), AdoptionPolicy::exactOnly);
}

// Built from the innermost level outwards: depth 3 gives r1 holding r2, which holds r3, which
// holds the leaf. The sync's links are dropped, so adoption by content must walk the whole depth.
Case chain(int depth) {
    SafariBookmarks reference(BookmarkNode::folder("bar", "Favourites"));
    BookmarkNode inner = BookmarkNode::bookmark("leaf", "Leaf", "https://leaf.example/");
    for (int level = depth; level > 0; --level) {
        std::string n = std::to_string(level);
        BookmarkNode outer = BookmarkNode::folder("r" + n, "Level " + n);
        outer.children.push_back(std::move(inner));
        inner = std::move(outer);
    }
    reference.favoritesBar.children.push_back(std::move(inner));
    auto [target, links] = syncedTarget(reference, 100);
    return make(std::move(reference), std::move(target), {}, AdoptionPolicy::full);
}

// N sibling folders of one title, each holding a bookmark of its own, on both
// sides, not linked: a first sync must tell them apart by content.
SafariBookmarks sameTitledSiblings(int count) {
    // Folders f0, f1 and so on, all titled Folder, each holding a bookmark with its own title and
    // URL.
    SafariBookmarks reference(BookmarkNode::folder("bar", "Favourites"));
    for (int i = 0; i < count; ++i) {
        std::string n = std::to_string(i);
        reference.favoritesBar.children.push_back(BookmarkNode::folder(
            "f" + n, "Folder", {BookmarkNode::bookmark("b" + n, "Bookmark " + n, "https://site" + n + ".example/")}));
    }
    return reference;
}

// Same input as siblingsExact, but adopting by content.
Case siblingsFull(int count) {
    SafariBookmarks reference = sameTitledSiblings(count);
    auto [target, links] = syncedTarget(reference, 100);
    return make(std::move(reference), std::move(target), {}, AdoptionPolicy::full);
}

// The same siblings, adopting only exact matches.
Case siblingsExact(int count) {
    SafariBookmarks reference = sameTitledSiblings(count);
    auto [target, links] = syncedTarget(reference, 100);
    return make(std::move(reference), std::move(target), {}, AdoptionPolicy::exactOnly);
}

// A chain of N folders where each level also holds a second folder of the
// next level's title, with a bookmark of its own; a first sync, adopting by
// content, compares the two at every level by all they hold.
Case twinChain(int depth) {
    // Each pass wraps what was built so far in a chain folder and adds its twin beside it. Depth 2
    // gives the bar r1 and t1, with r1 holding r2 and t2, and r2 holding the leaf.
    SafariBookmarks reference(BookmarkNode::folder("bar", "Favourites"));
    std::vector<BookmarkNode> children{BookmarkNode::bookmark("leaf", "Leaf", "https://leaf.example/")};
    for (int level = depth; level > 0; --level) {
        std::string n = std::to_string(level);
        BookmarkNode chain = BookmarkNode::folder("r" + n, "Level " + n, std::move(children));
        BookmarkNode twin = BookmarkNode::folder(
            "t" + n, "Level " + n, {BookmarkNode::bookmark("tb" + n, "Twin " + n, "https://twin" + n + ".example/")});
        // children was moved into the chain folder, so it is reset before it is reused.
        children = {};
        children.push_back(std::move(chain));
        children.push_back(std::move(twin));
    }
    reference.favoritesBar.children = std::move(children);
    auto [target, links] = syncedTarget(reference, 100);
    return make(std::move(reference), std::move(target), {}, AdoptionPolicy::full);
}

// N sibling folders of one title that all hold the same bookmark, on both
// sides, not linked: every pair shares all it holds.
Case identicalSiblings(int count) {
    // Every bookmark shares one title and URL and differs only in its id.
    SafariBookmarks reference(BookmarkNode::folder("bar", "Favourites"));
    for (int i = 0; i < count; ++i) {
        std::string n = std::to_string(i);
        reference.favoritesBar.children.push_back(BookmarkNode::folder(
            "f" + n, "Folder", {BookmarkNode::bookmark("b" + n, "Same", "https://same.example/")}));
    }
    auto [target, links] = syncedTarget(reference, 100);
    return make(std::move(reference), std::move(target), {}, AdoptionPolicy::full);
}

// Builds one case per maker and size on first use and keeps it for the whole run. The Plan and
// Parse twins share it, and building never falls inside a timed loop.
const Case& cached(Maker maker, int count) {
    static std::map<std::pair<Maker, int>, std::unique_ptr<Case>> cases;
    std::unique_ptr<Case>& entry = cases[{maker, count}];
    if (!entry) entry = std::make_unique<Case>(maker(count));
    return *entry;
}

// The plan from the last iteration outlives the loop, so its operation count can be reported.
void plan(benchmark::State& state, Maker maker) {
    const Case& input = cached(maker, static_cast<int>(state.range(0)));
    SafariToChromePlanner planner;
    SyncPlan result;
    for (auto _ : state) {
        result = planner.plan(input.reference, input.target, input.links, input.options);
        benchmark::DoNotOptimize(result);
    }
    state.counters["operations"] = static_cast<double>(result.operations.size());
    state.SetComplexityN(state.range(0));
}

// Times reading both JSON strings back into trees, the floor a sync pays before it plans.
void parse(benchmark::State& state, Maker maker) {
    const Case& input = cached(maker, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The parser without the reader's depth guard, whose callback costs
        // time that grows with the square of a folder's size.
        SafariBookmarks reference = SafariBookmarks::fromJson(json::Value::parse(input.referenceJSON));
        ChromeBookmarks target = ChromeBookmarks::fromJson(json::Value::parse(input.targetJSON));
        benchmark::DoNotOptimize(reference);
        benchmark::DoNotOptimize(target);
    }
    state.SetComplexityN(state.range(0));
}

// One table entry: the name suffix, the maker of its input, and the size passed as its argument.
struct Registration {
    const char* name;
    Maker maker;
    int size;
};

// Each case planned, and its floor: reading both trees' JSON. A small case
// first, so that --benchmark_filter=Smoke shows quickly that all still works.
const bool registered = [] {
    // Linked and unchanged at 1,000 items, small enough to finish in moments.
    benchmark::RegisterBenchmark("Smoke", plan, steady)->Arg(1000)->Unit(benchmark::kMillisecond);
    for (const Registration& entry : std::vector<Registration>{{"LinkedEqual_100k", steady, 100000},
                                                               {"LinkedEqual_200k", steady, 200000},
                                                               {"OnePercentEdits_100k", onePercent, 100000},
                                                               {"OnePercentEdits_200k", onePercent, 200000},
                                                               {"AdoptByContent_100k", adoptByContent, 100000},
                                                               {"AdoptByContent_200k", adoptByContent, 200000},
                                                               {"IntoEmptyRoots_100k", intoEmptyRoots, 100000},
                                                               {"IntoEmptyRoots_200k", intoEmptyRoots, 200000},
                                                               {"FlatReversed_50k", flatReversed, 50000},
                                                               {"FlatReversed_100k", flatReversed, 100000},
                                                               {"FlatAllRemoved_50k", flatRemoved, 50000},
                                                               {"FlatAllRemoved_100k", flatRemoved, 100000},
                                                               {"FlatAllMoved_50k", flatMoved, 50000},
                                                               {"FlatAllMoved_100k", flatMoved, 100000},
                                                               {"Chain_500", chain, 500},
                                                               {"Chain_5000", chain, 5000},
                                                               {"Chain_10000", chain, 10000},
                                                               {"SameTitledSiblings_8000", siblingsFull, 8000},
                                                               {"TwinChain_1000", twinChain, 1000},
                                                               {"TwinChain_2000", twinChain, 2000},
                                                               {"TwinChain_10000", twinChain, 10000},
                                                               {"IdenticalSiblings_1000", identicalSiblings, 1000},
                                                               {"IdenticalSiblings_2000", identicalSiblings, 2000},
                                                               {"SameTitledSiblingsExact_8000", siblingsExact, 8000}}) {
        // Each entry is registered twice, as Plan/ and Parse/, with the same maker and size, so
        // the two can be compared.
        benchmark::RegisterBenchmark((std::string("Plan/") + entry.name).c_str(), plan, entry.maker)
            ->Arg(entry.size)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("Parse/") + entry.name).c_str(), parse, entry.maker)
            ->Arg(entry.size)
            ->Unit(benchmark::kMillisecond);
    }
    // The value exists only so that initialising it runs the lambda, which registers every case
    // during static initialisation.
    return true;
}();

}  // namespace
}  // namespace quendral
