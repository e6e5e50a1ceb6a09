/*
 * Implements the PlanningRun passes that work around folder reconciliation. They find target
 * bookmarks that still stand for lost links, pick unclaimed bookmarks that planned creations can
 * move in instead of copying, plan removals of linked nodes the run does not claim, and remove or
 * count items found only in the target. They read the run's `tree` and `claimed` set and the
 * shared PlanContext. lostLinkTargets and findRelocations are const and only report; the planner
 * feeds their results into a later run. Every removal goes through removeNode, which updates the
 * counters, records the ids, appends a remove operation and then drops the subtree from `tree`.
 */
#include <algorithm>
#include <string>
#include <tuple>

#include "core/planning/planning_run.h"
#include "core/support/text_key.h"

namespace quendral {

using Handle = WorkingTree::Handle;

HandleSet PlanningRun::lostLinkTargets() const {
    const PlanContext& context = *context_;
    HandleSet result;
    // The content index exists only under full adoption with at least one lost bookmark, so
    // without it there is nothing to search for.
    if (!context.bookmarksByContent) return result;
    TextTable& texts = *context.texts;
    // Whatever fails the test below fails it for the rest of this search.
    std::unordered_map<const std::vector<Handle>*, std::size_t> fronts;
    for (const LinkAnalysis::Link& link : context.analysis.links) {
        const LinkRecord& record = *link.record;
        // Only links whose reference item is gone and whose bookmark was lost are searched. Links
        // with no recorded browser date are skipped at the next line because the lookup narrows by
        // that date.
        if (link.desired != DesiredIndex::none || !context.analysis.lostBookmark(link)) continue;
        if (!record.chromeDateAdded) continue;
        // Built like the keys of BookmarksByContent (title key, U+0000, URL), so it reaches the
        // same lists.
        std::uint64_t key = texts.pairKey(texts.titleKey(texts.id(record.chromeTitle)), '\0', texts.id(*record.chromeURL));
        const std::vector<Handle>* list = context.bookmarksByContent->list(key, record.chromeDateAdded);
        if (list == nullptr) continue;
        std::size_t& front = fronts[list];
        while (front < list->size()) {
            Handle node = (*list)[front];
            // A node qualifies only if it is still in the tree, not trusted, not claimed by this
            // run, not reserved for a resolved link and not already picked for an earlier link.
            if (tree.contains(node) && !context.analysis.isTrusted(node) && !claimed.contains(node) &&
                !context.reserved.contains(node) && !result.contains(node)) {
                result.insert(node);
                // Breaking without advancing `front` leaves the picked node at the front. The next
                // link sharing the list then rejects it through `result.contains` and moves past
                // it.
                break;
            }
            ++front;
        }
    }
    return result;
}

// Candidates are bookmarks under the roots that are not claimed, not reserved and not lost. They
// are indexed by URL, and by URL and title key together, in tree order.
PlanningRun::Relocations PlanningRun::findRelocations(std::array<Handle, 2> roots, const HandleSet& lost) const {
    struct List {
        std::vector<Handle> ids;
        std::size_t front = 0;
    };
    std::unordered_map<TextID, List> byURL;
    std::unordered_map<std::uint64_t, List> byURLAndTitle;
    for (Handle root : roots) {
        for (Handle node : tree.descendants(root)) {
            if (claimed.contains(node) || context_->reserved.contains(node) || lost.contains(node)) continue;
            if (tree.isFolder(node)) continue;
            byURL[tree.url(node)].ids.push_back(node);
            // Packs the URL id into the upper 32 bits and the title key into the lower ones; for
            // example URL 5 and title 9 give (5 << 32) | 9.
            byURLAndTitle[(static_cast<std::uint64_t>(tree.url(node)) << 32) | comparableTitles[node]].ids.push_back(
                node);
        }
    }
    HandleSet chosen;
    // Skips list entries already chosen for another creation. Since `chosen` only grows, the skip
    // is permanent, so advancing `front` is kept.
    auto first = [&](auto& map, const auto& key) {
        auto found = map.find(key);
        if (found == map.end()) return WorkingTree::none;
        List& list = found->second;
        while (list.front < list.ids.size() && chosen.contains(list.ids[list.front])) ++list.front;
        return list.front < list.ids.size() ? list.ids[list.front] : WorkingTree::none;
    };
    Relocations result;
    // Creations in the order of their client references, which is the order they were made.
    for (Index child : createdItems) {
        const DesiredIndex::Item& item = context_->desired.item(child);
        if (item.isFolder()) continue;
        Handle pick = WorkingTree::none;
        // Every URL variant is tried for a title-and-URL match before any URL-only match. A
        // bookmark with the same title therefore wins over one that only shares the URL.
        for (TextID url : item.urlVariants()) {
            pick = first(byURLAndTitle, (static_cast<std::uint64_t>(url) << 32) | item.titleKey);
            if (pick != WorkingTree::none) break;
        }
        for (TextID url : item.urlVariants()) {
            if (pick != WorkingTree::none) break;
            pick = first(byURL, url);
        }
        if (pick == WorkingTree::none) continue;
        result[child] = pick;
        // Marking the pick keeps one bookmark from serving two creations.
        chosen.insert(pick);
    }
    return result;
}

// Counts the node and all its descendants as removed. For example, a folder with three descendants
// adds 4 to `summary.removed`.
void PlanningRun::removeNode(Handle node, bool countAsChromeOnly) {
    std::vector<Handle> below = tree.isFolder(node) ? tree.descendants(node) : std::vector<Handle>{};
    summary.removed += 1 + static_cast<int>(below.size());
    // Nodes that planRemovals had counted as kept folders leave `keptFolders`; the rest count as
    // target-only removals. With one kept node in that folder, `keptFolders` drops by 1 and
    // `chromeOnlyRemoved` rises by 3.
    if (countAsChromeOnly) {
        auto keptCount = static_cast<int>(kept.contains(node)) +
                         static_cast<int>(std::count_if(below.begin(), below.end(),
                                                        [&](Handle h) { return kept.contains(h); }));
        keptFolders -= keptCount;
        chromeOnlyRemoved += 1 + static_cast<int>(below.size()) - keptCount;
    }
    removedIDs.insert(node);
    for (Handle h : below) removedIDs.insert(h);
    // The ids for the operation are read before `tree.remove` drops the subtree.
    operations.push_back(ChromeOperation::remove(tree.id(node), tree.isFolder(node), tree.ids(below)));
    tree.remove(node);
}

void PlanningRun::planRemovals(const HandleSet& held, const HandleSet& extra) {
    const PlanContext& context = *context_;
    HandleSet candidates;
    // Candidates are unclaimed trusted-link nodes and the `extra` nodes, minus held ones and nodes
    // already gone from the tree.
    auto consider = [&](Handle node) {
        if (held.contains(node) || !tree.contains(node)) return;
        candidates.insert(node);
    };
    for (Handle node : context.analysis.trustedNodes) {
        if (!claimed.contains(node)) consider(node);
    }
    for (Handle node : extra.members()) consider(node);
    if (candidates.size() == 0) return;

    // For every folder, whether anything below it is held, or is no candidate.
    std::vector<bool> holdsHeld(tree.handleCount(), false);
    std::vector<bool> holdsOther(tree.handleCount(), false);
    for (Handle root = 0; root < tree.handleCount(); ++root) {
        if (!tree.contains(root) || tree.parent(root) != WorkingTree::none) continue;
        std::vector<Handle> order = tree.descendants(root);
        // Walking each root's descendants in reverse lets every node pass its flags up to its
        // parent.
        for (auto node = order.rbegin(); node != order.rend(); ++node) {
            Handle parent = tree.parent(*node);
            holdsHeld[parent] = holdsHeld[parent] || holdsHeld[*node] || held.contains(*node);
            holdsOther[parent] = holdsOther[parent] || holdsOther[*node] || !candidates.contains(*node);
        }
    }

    // Shallowest first; equal depths by id, in plain text order.
    std::vector<std::tuple<int, std::string, Handle>> order;
    // Sorting by depth first means a folder is removed before its descendants. Those descendants
    // then fail `tree.contains` at the next check and are skipped.
    for (Handle node : candidates.members()) order.emplace_back(tree.depth(node), text::canonical(tree.id(node)), node);
    std::sort(order.begin(), order.end());
    for (const auto& [depth, id, node] : order) {
        if (!tree.contains(node) || kept.contains(node)) continue;
        if (tree.isFolder(node)) {
            // A folder above a held node is neither removed nor counted. A folder that holds
            // anything else besides candidates is kept and counted, although candidates inside it
            // may still be removed later.
            if (holdsHeld[node]) continue;
            if (holdsOther[node]) {
                kept.insert(node);
                ++keptFolders;
                continue;
            }
        }
        removeNode(node, false);
    }
}

std::vector<Handle> PlanningRun::chromeOnlyRemovals(Handle folder, const URLSet* urls) const {
    // Bottom up over the folder: whether a subtree holds a bookmark, whether
    // all its bookmarks' URLs are in the set, and whether it holds a node that
    // must never be touched (which keeps its ancestors, wherever it stands).
    std::vector<Handle> order = tree.descendants(folder);
    std::vector<bool> hasURL(tree.handleCount(), false);
    std::vector<bool> allInSet(tree.handleCount(), true);
    std::vector<bool> untouchable(tree.handleCount(), false);
    for (auto node = order.rbegin(); node != order.rend(); ++node) {
        if (!tree.isFolder(*node)) {
            hasURL[*node] = true;
            // Without a URL set, every bookmark counts as being in the set.
            allInSet[*node] = urls == nullptr || urls->contains(tree.url(*node));
        }
        untouchable[*node] = untouchable[*node] || context_->untouchable.contains(*node);
        Handle parent = tree.parent(*node);
        hasURL[parent] = hasURL[parent] || hasURL[*node];
        allInSet[parent] = allInSet[parent] && allInSet[*node];
        untouchable[parent] = untouchable[parent] || untouchable[*node];
    }
    // An untouchable subtree never qualifies. With a URL set, a folder qualifies only if it holds
    // at least one bookmark and all its URLs are in the set, so empty folders stay.
    auto qualifies = [&](Handle node) {
        if (untouchable[node]) return false;
        return urls == nullptr || (hasURL[node] && allInSet[node]);
    };

    std::vector<Handle> result;
    std::vector<Handle> pending;
    // Children are pushed in reverse onto the stack so they pop in child order, which gives a
    // result in tree order.
    auto pushChildren = [&](Handle parent) {
        std::size_t first = pending.size();
        tree.forEachChild(parent, [&](Handle child) { pending.push_back(child); });
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
    };
    pushChildren(folder);
    while (!pending.empty()) {
        Handle node = pending.back();
        pending.pop_back();
        // A qualifying unclaimed node is taken with its whole subtree. Otherwise a folder is
        // descended, so that parts of it can still qualify, and this includes a claimed folder.
        if (!claimed.contains(node) && qualifies(node)) {
            result.push_back(node);
        } else if (tree.isFolder(node)) {
            pushChildren(node);
        }
    }
    return result;
}

void PlanningRun::removeChromeOnly(Handle folder, const URLSet* urls) {
    for (Handle node : chromeOnlyRemovals(folder, urls)) removeNode(node, true);
}

int PlanningRun::chromeOnlyCount(Handle folder, const URLSet* urls) const {
    int count = 0;
    for (Handle node : chromeOnlyRemovals(folder, urls)) {
        // Counts each node and its descendants, the same amount removeNode adds to
        // `summary.removed`.
        count += 1 + (tree.isFolder(node) ? static_cast<int>(tree.descendants(node).size()) : 0);
    }
    return count;
}

PlanningRun::URLSet PlanningRun::referenceURLs() const {
    URLSet urls(context_->texts->size());
    const DesiredIndex& desired = context_->desired;
    for (Index item = 0; item < desired.size(); ++item) {
        if (desired.item(item).isFolder()) continue;
        urls.insert(desired.item(item).url);
        // Items without a canonical form are skipped here; TextSet::insert would ignore noText
        // anyway.
        if (desired.item(item).canonicalURL != noText) urls.insert(desired.item(item).canonicalURL);
    }
    return urls;
}

}  // namespace quendral
