/*
 * Measures the two-way merge on bookmark trees built from flat item lists. A synced pair is made
 * by mirroring a reference under new ids and dates, linking each item to its mirror by index and
 * recording the synced structure; then one or both sides are changed before both are built. Each
 * benchmark hands such a pair to TwoWayMerge::merge in a loop, and a copy-only benchmark gives the
 * cost any merge pays. Cases cover a steady pair, random one-percent edits on both sides, a
 * reversed flat folder and deep folder chains retitled, or deleted on one side and refilled on the
 * other.
 */
#include <algorithm>
#include <functional>
#include <random>

#include <benchmark/benchmark.h>

#include "core/planning/two_way_merge.h"

namespace quendral {
namespace {

// Negative parents name the two roots; a value from zero up is the index of a parent item, which
// build() needs to be smaller than the child's own index.
constexpr int barParent = -1;
constexpr int otherParent = -2;

// A tree kept flat so that edits stay cheap and trees of any size build
// without recursion. A parent always comes before its children.
struct FlatTree {
    struct Item {
        std::string id;
        std::string title;
        std::optional<std::string> url;
        int parent = otherParent;
        std::optional<double> dateAdded;
        // A deleted item leaves build() with everything under it, while its slot keeps later
        // indices valid.
        bool deleted = false;
    };
    std::vector<Item> items;

    ChromeBookmarks build() const {
        std::vector<bool> alive(items.size());
        std::vector<std::vector<std::size_t>> children(items.size());
        std::vector<std::size_t> bar, other;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Item& item = items[i];
            // Index order means a parent's liveness is already known; a child listed before its
            // parent would read false and vanish.
            alive[i] = !item.deleted && (item.parent < 0 || alive[static_cast<std::size_t>(item.parent)]);
            if (!alive[i]) continue;
            if (item.parent == barParent) bar.push_back(i);
            else if (item.parent == otherParent) other.push_back(i);
            else children[static_cast<std::size_t>(item.parent)].push_back(i);
        }
        std::vector<BookmarkNode> nodes(items.size());
        // Walking backwards finishes every child, whose index is larger, before it is moved into
        // its parent; children keep their index order.
        for (std::size_t i = items.size(); i-- > 0;) {
            if (!alive[i]) continue;
            const Item& item = items[i];
            nodes[i] = BookmarkNode(item.id, item.title, item.url, {}, item.dateAdded);
            for (std::size_t child : children[i]) nodes[i].children.push_back(std::move(nodes[child]));
        }
        auto rootOf = [&](std::string id, std::string type, const std::vector<std::size_t>& tops) {
            BookmarkNode folder = BookmarkNode::folder(std::move(id), type);
            for (std::size_t top : tops) folder.children.push_back(std::move(nodes[top]));
            return ChromeBookmarks::Root{std::move(folder), std::move(type), false};
        };
        return ChromeBookmarks{{rootOf("1", "bookmarks-bar", bar), rootOf("2", "other", other)}};
    }
};

// Folders of twenty bookmarks, each folder holding up to ten more folders.
FlatTree balancedTree(int bookmarks) {
    FlatTree tree;
    std::vector<int> folders;
    int nextID = 10;
    for (int i = 0; i < bookmarks; ++i) {
        if (i % 20 == 0) {
            int folderCount = static_cast<int>(folders.size());
            // The first ten folders alternate between the bar (even) and the other root (odd);
            // folder k from ten on goes under folder (k-10)/10, so folders 10 to 19 sit in folder
            // 0. For 50 bookmarks, folders open at i = 0, 20 and 40, all at the top.
            int parent = folderCount < 10 ? (folderCount % 2 ? otherParent : barParent) : folders[(folderCount - 10) / 10];
            folders.push_back(static_cast<int>(tree.items.size()));
            tree.items.push_back(
                {std::to_string(nextID++), "Folder " + std::to_string(folderCount), std::nullopt, parent, std::nullopt});
        }
        tree.items.push_back({std::to_string(nextID++), "Page " + std::to_string(i),
                              "https://example.com/" + std::to_string(i), folders.back(), std::nullopt});
    }
    return tree;
}

FlatTree mirrored(FlatTree tree) {
    double clock = 1.7e12;
    for (FlatTree::Item& item : tree.items) {
        // The prefix keeps target ids apart from reference ids, and each date is one above the
        // last, so dates are unique and ordered.
        item.id = "9" + item.id;
        item.dateAdded = clock += 1;
    }
    return tree;
}

// One percent of the items retitled, moved to an earlier folder, deleted or
// joined by a new one; new ids count up from `firstID`.
void edit(FlatTree& tree, std::mt19937& random, int firstID) {
    // Fixed before editing, so appended items are never picked; balancedTree(50000) gives 52,500
    // items and so 525 edits.
    std::size_t count = tree.items.size();
    auto pick = [&](std::size_t limit) { return std::uniform_int_distribution<std::size_t>(0, limit - 1)(random); };
    auto earlierFolder = [&](std::size_t before) {
        // A folder below `before` keeps parents ahead of children as build() needs; pick may
        // return `before` itself, which is rejected, and after fifty misses the item goes to the
        // other root.
        for (std::size_t tries = 0; tries < 50; ++tries) {
            std::size_t candidate = pick(before + 1);
            if (candidate < before && !tree.items[candidate].url) return static_cast<int>(candidate);
        }
        return otherParent;
    };
    for (std::size_t n = 0; n < count / 100; ++n) {
        std::size_t index = pick(count);
        FlatTree::Item& item = tree.items[index];
        // Kinds rotate with n, so each gets about a quarter of the edits; one index may be drawn
        // twice.
        switch (n % 4) {
            case 0: item.title += " (edited)"; break;
            case 1: item.parent = earlierFolder(index); break;
            case 2: item.deleted = true; break;
            default:
                tree.items.push_back({std::to_string(firstID + static_cast<int>(n)), "New " + std::to_string(n),
                                      "https://example.org/" + std::to_string(firstID + static_cast<int>(n)),
                                      earlierFolder(count), std::nullopt});
        }
    }
}

struct Pair {
    ChromeBookmarks reference;
    ChromeBookmarks target;
    TwoWayMerge::Links links;
    TwoWayMerge::Structure structure;
};

// The trees as a sync leaves them, every item linked and in the stored
// structure, then changed on either side by `change`.
Pair syncedPair(const FlatTree& reference, const std::function<void(FlatTree&, FlatTree&)>& change) {
    // Linking by index relies on mirrored() keeping the same items in the same order.
    FlatTree target = mirrored(reference);
    Pair pair;
    TwoWayMerge::IDs linked;
    for (std::size_t i = 0; i < reference.items.size(); ++i) {
        const auto& ours = reference.items[i];
        const auto& theirs = target.items[i];
        pair.links[ours.id] = LinkRecord{theirs.id, ours.title, ours.url, theirs.title, theirs.url, theirs.dateAdded};
        linked.insert(ours.id);
    }
    ChromeBookmarks synced = reference.build();
    // The stored structure comes from the unchanged reference: the bar root as the bar, no menu,
    // the other root's children as loose items.
    pair.structure = TwoWayMerge::structure(
        SafariBookmarks(synced.roots[0].folder, std::nullopt, synced.roots[1].folder.children), linked);
    FlatTree changed = reference;
    // Both sides are changed as flat lists, before building, so edits can use item indices.
    change(changed, target);
    pair.reference = changed.build();
    pair.target = target.build();
    return pair;
}

Pair makePair(int bookmarks, bool edited) {
    return syncedPair(balancedTree(bookmarks), [&](FlatTree& reference, FlatTree& target) {
        if (!edited) return;
        // The fixed seed edits the same items every run; the reference's edits advance the
        // generator, so the target's picks differ.
        std::mt19937 random(7);
        // Far above both sides' ids ("9" and a reference id for the target).
        edit(reference, random, 100'000'000);
        edit(target, random, 200'000'000);
    });
}

void runMerge(benchmark::State& state, const Pair& pair) {
    for (auto _ : state) {
        try {
            TwoWayMerge merge = TwoWayMerge::merge(pair.reference, pair.target, pair.links, pair.structure, {});
            benchmark::DoNotOptimize(merge);
        } catch (const TwoWayMergeError& error) {
            // A merge that throws is reported as a skipped benchmark and ends the loop instead of
            // timing the failure.
            state.SkipWithError(error.what());
            break;
        }
    }
    // Feeds the argument to the complexity fit asked for at registration.
    state.SetComplexityN(state.range(0));
}

// The floor: copying both trees once, which any merge costs at least.
void TwoWay_CopyFloor(benchmark::State& state) {
    Pair pair = makePair(static_cast<int>(state.range(0)), true);
    for (auto _ : state) {
        ChromeBookmarks reference = pair.reference;
        ChromeBookmarks target = pair.target;
        benchmark::DoNotOptimize(reference);
        benchmark::DoNotOptimize(target);
    }
    state.SetComplexityN(state.range(0));
}

void TwoWay_Steady(benchmark::State& state) {
    runMerge(state, makePair(static_cast<int>(state.range(0)), false));
}

void TwoWay_1pctBothSides(benchmark::State& state) {
    runMerge(state, makePair(static_cast<int>(state.range(0)), true));
}

// One flat folder whose order the target reversed: the order merge must stay linear.
void TwoWay_FlatReorderedOnTarget(benchmark::State& state) {
    FlatTree reference;
    for (int i = 0; i < state.range(0); ++i) {
        reference.items.push_back(
            {std::to_string(10 + i), "Page", "https://example.com/" + std::to_string(i), otherParent, std::nullopt});
    }
    runMerge(state, syncedPair(reference, [](FlatTree&, FlatTree& target) {
                 // Every item sits in the other root, so reversing the vector keeps parents first
                 // and only reverses that folder's order.
                 std::reverse(target.items.begin(), target.items.end());
             }));
}

// Folders nested one in the next, a bookmark at the bottom.
FlatTree chain(int depth) {
    FlatTree tree;
    for (int level = 0; level < depth; ++level) {
        // An item's index equals its level, so level - 1 is the folder just above; the first
        // folder sits in the bar.
        tree.items.push_back({std::to_string(10 + level), "Folder", std::nullopt, level == 0 ? barParent : level - 1,
                              std::nullopt});
    }
    tree.items.push_back({"9", "Page", "https://example.com/", depth - 1, std::nullopt});
    return tree;
}

// The target retitled the bookmark at the bottom of the chain.
void TwoWay_DeepChain(benchmark::State& state) {
    runMerge(state, syncedPair(chain(static_cast<int>(state.range(0))),
                               [](FlatTree&, FlatTree& target) { target.items.back().title += " (edited)"; }));
}

// One side deleted the chain while the other put a new bookmark at its
// bottom: every folder of the chain comes back.
void addAtBottom(FlatTree& tree) {
    // Right after chain(), size - 2 is the deepest folder: for depth 3, items 0 to 2 are folders
    // and 3 the bookmark, so the new one goes under item 2.
    tree.items.push_back(
        {"1", "New", "https://example.org/", static_cast<int>(tree.items.size()) - 2, std::nullopt});
}
void TwoWay_DeepChainRefilledOnTarget(benchmark::State& state) {
    runMerge(state, syncedPair(chain(static_cast<int>(state.range(0))), [](FlatTree& reference, FlatTree& target) {
                 // Deleting the top folder drops the whole chain from this side's build.
                 reference.items.front().deleted = true;
                 addAtBottom(target);
             }));
}
void TwoWay_DeepChainRefilledInReference(benchmark::State& state) {
    runMerge(state, syncedPair(chain(static_cast<int>(state.range(0))), [](FlatTree& reference, FlatTree& target) {
                 target.items.front().deleted = true;
                 addAtBottom(reference);
             }));
}

// Complexity() fits the timings against the N each benchmark sets, so growth can be set beside the
// copy floor.
BENCHMARK(TwoWay_CopyFloor)->Arg(50'000)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(TwoWay_Steady)->Arg(50'000)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(TwoWay_1pctBothSides)->Arg(50'000)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(TwoWay_DeepChain)->Arg(10'000)->Arg(40'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(TwoWay_DeepChainRefilledOnTarget)
    ->Arg(10'000)->Arg(40'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(TwoWay_DeepChainRefilledInReference)
    ->Arg(10'000)->Arg(40'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(TwoWay_FlatReorderedOnTarget)->Arg(25'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
}  // namespace quendral
