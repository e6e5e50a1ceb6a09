#include "core/planning/safari_to_chrome_planner.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/bookmark_stats.h"
#include "core/planning/planning_run.h"
#include "core/planning/text_order.h"
#include "core/support/compact_text.h"
#include "core/support/text_key.h"

namespace quendral {
namespace {

using Handle = WorkingTree::Handle;

const ChromeBookmarks::Root& requiredRoot(const ChromeBookmarks& chrome, ChromeFolderType type) {
    const ChromeBookmarks::Root* root = chrome.root(type);
    if (root == nullptr) throw SyncPlanningError::missingChromeFolder(type);
    return *root;
}

std::vector<const BookmarkNode*> pointers(const std::vector<BookmarkNode>& nodes) {
    std::vector<const BookmarkNode*> result;
    result.reserve(nodes.size());
    for (const BookmarkNode& node : nodes) result.push_back(&node);
    return result;
}

// Everything the passes share: the reference index, the target tree, the
// link analysis and the indexes built from them.
std::shared_ptr<PlanContext> prepare(const SafariBookmarks& safari, const ChromeBookmarks& chrome,
                                           const TextMap<LinkRecord>& links, const PlanOptions& options,
                                           bool intoEmptyRoots) {
    const ChromeBookmarks::Root& bar = requiredRoot(chrome, ChromeFolderType::bookmarksBar);
    const ChromeBookmarks::Root& other = requiredRoot(chrome, ChromeFolderType::other);
    std::vector<const BookmarkNode*> barChildren = pointers(safari.favoritesBar.children);
    std::vector<const BookmarkNode*> otherChildren;
    if (safari.bookmarksMenu) otherChildren = pointers(safari.bookmarksMenu->children);
    for (const BookmarkNode& item : safari.rootItems) otherChildren.push_back(&item);
    std::vector<const BookmarkNode*> containers = otherChildren;
    containers.push_back(&safari.favoritesBar);
    BookmarkStats below = BookmarkStats::fromContainers(containers);
    std::size_t referenceCount = otherChildren.size() + static_cast<std::size_t>(below.bookmarks + below.folders);

    auto texts = std::make_shared<TextTable>();
    // A title and a URL for each item on both sides, most shared by both:
    // about one and a half texts an item, and the table twice as large as
    // that, at its final size from the start. Into empty roots every item is
    // created, and each creation's client reference is a text too.
    std::size_t textCount = 7 * std::max(referenceCount, WorkingTree::itemCount(chrome.roots)) / 4;
    texts->reserve(intoEmptyRoots ? textCount + referenceCount : textCount);
    auto context = std::make_shared<PlanContext>(texts, WorkingTree(chrome.roots, texts), options.canonicalURL);
    context->desired.reserve(referenceCount);
    context->barItems = PlanningRun::indexDesired(barChildren, context->desired);
    context->otherItems = PlanningRun::indexDesired(otherChildren, context->desired);

    const WorkingTree& tree = context->tree;
    context->roots = {tree.find(bar.folder.id), tree.find(other.folder.id)};
    context->options = options;
    bool local = bar.syncing != true && other.syncing != true;
    context->analysis = LinkAnalysis::analyze(tree, links, context->desired, context->roots, local);
    context->desired.describeAll([&](DesiredIndex::Index item) {
        Handle node = context->analysis.resolvedNode(item);
        return node == WorkingTree::none ? DesiredIndex::Hint{} : DesiredIndex::Hint{tree.title(node), tree.url(node)};
    });
    for (const std::string& id : options.untouchable) {
        Handle node = tree.find(id);
        if (node != WorkingTree::none) context->untouchable.insert(node);
    }
    for (DesiredIndex::Index item = 0; item < context->desired.size(); ++item) {
        Handle node = context->analysis.resolvedNode(item);
        if (node != WorkingTree::none) context->reserved.insert(node);
    }
    context->titleKeys.resize(tree.handleCount());
    for (Handle node = 0; node < tree.handleCount(); ++node) context->titleKeys[node] = texts->titleKey(tree.title(node));
    // Only a bookmark's link given up is ever looked for by content: without
    // one (a first sync, a sync whose links all hold), the index is not made.
    const LinkAnalysis& analysis = context->analysis;
    bool anyLostBookmark = std::any_of(analysis.links.begin(), analysis.links.end(),
                                       [&](const LinkAnalysis::Link& link) { return analysis.lostBookmark(link); });
    if (options.adoption == AdoptionPolicy::full && anyLostBookmark) {
        context->bookmarksByContent.emplace(tree, context->roots, context->titleKeys);
    }
    return context;
}

PlanningRun reconciledPass(const std::shared_ptr<const PlanContext>& context, PlanningRun::Relocations relocations) {
    PlanningRun run = PlanningRun::setUp(context, std::move(relocations));
    run.reconcileFolder(context->barItems, context->roots[0]);
    run.reconcileFolder(context->otherItems, context->roots[1]);
    return run;
}

// Entries into a map keyed under canonical equivalence, sorted once by their
// canonical forms so that each goes in at the end: a map of a hundred
// thousand ids is then built without comparing keys along its height.
// Canonically equal keys keep the first, as inserting one by one would.
template <typename Value>
void insertSorted(TextMap<Value>& map, std::vector<std::pair<std::string, Value>> entries) {
    std::vector<std::string> canonical(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!text::isASCII(entries[i].first)) canonical[i] = text::canonical(entries[i].first);
    }
    std::vector<std::uint32_t> order = orderedByText(entries.size(), [&](std::uint32_t i) {
        return std::string_view(canonical[i].empty() ? entries[i].first : canonical[i]);
    });
    for (std::uint32_t i : order) {
        auto& [key, value] = entries[i];
        map.emplace_hint(map.end(), std::move(key), std::move(value));
    }
}

// A link of the plan as the final pass leaves it, until the plan's map is
// made: the reference id's bytes, in the reference tree (which outlives the
// plan), and the browser's id or client reference. A few bytes a link, where
// the map's entries take well over a hundred; the map is made from these
// after the passes' tables are gone. No bytes at all (a null view): no link.
struct PlannedLink {
    std::string_view referenceID;
    CompactText node;
    bool created = false;
};

// The plan of the final pass, all but its links, which come in id order.
SyncPlan assemble(PlanningRun& run, int chromeOnlyCopies, std::vector<PlannedLink>& links) {
    const PlanContext& context = run.context();
    const WorkingTree& tree = run.tree;
    SyncPlan plan;
    plan.operations = std::move(run.operations);
    std::vector<std::pair<std::string, PendingCreation>> pending;
    pending.reserve(run.pendingCreations.size());
    for (std::size_t i = 0; i < run.pendingCreations.size(); ++i) {
        pending.emplace_back("new-" + std::to_string(i + 1), std::move(run.pendingCreations[i]));
    }
    insertSorted(plan.pendingCreations, std::move(pending));
    for (Handle node : run.removedIDs.members()) plan.removedIDs.insert(tree.id(node));
    plan.summary = run.summary;
    plan.keptFolders = run.keptFolders;
    plan.chromeOnlyRemoved = run.chromeOnlyRemoved;
    plan.chromeOnlyCopies = chromeOnlyCopies;
    // The reference ids are canonically distinct. The links are made in the
    // items' own order, which is near the order of everything they are made
    // from, each put in its place in id order, which is asked for ahead.
    const std::vector<DesiredIndex::Index>& inIDOrder = context.desired.inIDOrder();
    std::vector<std::uint32_t> rank(inIDOrder.size());
    for (std::uint32_t k = 0; k < inIDOrder.size(); ++k) rank[inIDOrder[k]] = k;
    links.assign(inIDOrder.size(), PlannedLink{});
    constexpr DesiredIndex::Index ahead = 8;
    for (DesiredIndex::Index item = 0; item < context.desired.size(); ++item) {
        if (item + ahead < context.desired.size()) {
            __builtin_prefetch(&links[rank[item + ahead]], 1);
            __builtin_prefetch(&context.desired.item(item + ahead).node->id);
        }
        Handle node = run.newLinks[item];
        if (node == WorkingTree::none) continue;
        links[rank[item]] = {context.desired.item(item).node->id, CompactText(tree.id(node)),
                             run.created.contains(node)};
    }
    const LinkAnalysis& analysis = context.analysis;
    for (std::size_t number = 0; number < analysis.links.size(); ++number) {
        Handle node = analysis.resolved[number];
        if (analysis.links[number].desired != DesiredIndex::none || node == WorkingTree::none) continue;
        if (run.claimed.contains(node)) continue;
        LinkRecord record = *analysis.links[number].record;
        record.chromeID = tree.id(node);
        // The analysis keeps the links in the map's own order.
        plan.orphanRecords.emplace_hint(plan.orphanRecords.end(), *analysis.links[number].referenceID,
                                        std::move(record));
    }
    std::vector<bool> underRoots = tree.below(context.roots);
    for (Handle node = 0; node < underRoots.size(); ++node) {
        if (underRoots[node] && !run.claimed.contains(node) && !tree.isFolder(node)) ++plan.chromeOnlyBookmarks;
    }
    for (const auto& [item, node] : run.relocations) {
        if (run.newLinks[item] == node) ++plan.movedFromOtherFolders;
    }
    plan.trustedLinks = static_cast<int>(analysis.trustedNodes.size());
    plan.distrustedLinks = analysis.distrusted;
    plan.missingLinks = analysis.missing;
    return plan;
}

// Enters the links, in id order, each at the end of the map. Their reference
// ids are read out of the tree's order, so each is asked for a few links
// ahead, and copied in a loop of their own: the map's nodes are then made one
// after another, without reads from far away in between (at a million links
// this step takes a third less time).
void enterLinks(TextMap<ChromeNodeRef>& map, const std::vector<PlannedLink>& links) {
    constexpr std::size_t ahead = 8;
    std::vector<std::string> keys(links.size());
    for (std::size_t k = 0; k < links.size(); ++k) {
        if (k + ahead < links.size() && links[k + ahead].referenceID.data() != nullptr) {
            __builtin_prefetch(links[k + ahead].referenceID.data());
        }
        if (links[k].referenceID.data() != nullptr) keys[k] = links[k].referenceID;
    }
    for (std::size_t k = 0; k < links.size(); ++k) {
        const PlannedLink& link = links[k];
        if (link.referenceID.data() == nullptr) continue;
        std::string node = link.node.str();
        map.emplace_hint(map.end(), std::move(keys[k]),
                         link.created ? ChromeNodeRef::created(std::move(node)) : ChromeNodeRef::existing(std::move(node)));
    }
}

// The plan of the passes, with its links still apart: everything the passes
// made and read goes when this returns.
SyncPlan planWithoutLinks(const SafariBookmarks& safari, const ChromeBookmarks& chrome,
                          const TextMap<LinkRecord>& links, const PlanOptions& options,
                          std::vector<PlannedLink>& plannedLinks) {
    // Into roots that hold nothing, without links, a trial pass finds nothing
    // to hold, lose or relocate: a first sync into an empty profile plans once.
    bool nothingToFind = links.empty() && std::all_of(chrome.roots.begin(), chrome.roots.end(), [](const auto& root) {
        return root.folder.children.empty();
    });
    std::shared_ptr<PlanContext> context = prepare(safari, chrome, links, options, nothingToFind);
    const auto [bar, other] = context->roots;
    bool full = options.adoption == AdoptionPolicy::full;

    PlanningRun::Relocations relocations;
    HandleSet lost;
    HandleSet held;
    if (!nothingToFind) {
        // The trial passes' trees and tables go before the final pass makes its own.
        PlanningRun run = reconciledPass(context, {});
        if (full) {
            lost = run.lostLinkTargets();
            relocations = run.findRelocations(context->roots, lost);
            if (!relocations.empty()) {
                run = PlanningRun();
                run = reconciledPass(context, relocations);
                lost = run.lostLinkTargets();
            }
        }
        for (Handle node : run.claimed.members()) {
            if (!run.created.contains(node)) held.insert(node);
        }
    }

    PlanningRun final = PlanningRun::setUpLast(context, std::move(relocations));
    if (nothingToFind) final.reserveCreations();
    final.planRemovals(held, lost);
    final.reconcileFolder(context->barItems, bar);
    final.reconcileFolder(context->otherItems, other);
    final.planRemovals({}, lost);

    int chromeOnlyCopies = 0;
    switch (options.chromeOnly) {
        case ChromeOnlyItems::keep: {
            PlanningRun::URLSet urls = final.referenceURLs();
            chromeOnlyCopies = final.chromeOnlyCount(bar, &urls) + final.chromeOnlyCount(other, &urls);
            break;
        }
        case ChromeOnlyItems::remove:
            final.removeChromeOnly(bar, nullptr);
            final.removeChromeOnly(other, nullptr);
            break;
        case ChromeOnlyItems::removeCopies: {
            PlanningRun::URLSet urls = final.referenceURLs();
            final.removeChromeOnly(bar, &urls);
            final.removeChromeOnly(other, &urls);
            break;
        }
    }
    return assemble(final, chromeOnlyCopies, plannedLinks);
}

}  // namespace

SyncPlan SafariToChromePlanner::plan(const SafariBookmarks& safari, const ChromeBookmarks& chrome,
                                     const TextMap<LinkRecord>& links, const PlanOptions& options) const {
    std::vector<PlannedLink> plannedLinks;
    SyncPlan plan = planWithoutLinks(safari, chrome, links, options, plannedLinks);
    enterLinks(plan.links, plannedLinks);
    plannedLinks = {};
    plan.requiresConfirmation = limits.exceedsRemovals(plan.summary.removed, plan.trustedLinks) ||
                                limits.exceedsChanges(plan.summary.updated + plan.summary.moved, plan.trustedLinks);
    return plan;
}

std::vector<std::pair<std::string, std::string>> SafariToChromePlanner::chromeIDPairs(
    const TextMap<LinkRecord>& links) {
    std::vector<std::pair<std::string, std::string>> pairs;
    pairs.reserve(links.size());
    for (const auto& [referenceID, record] : links) pairs.emplace_back(record.chromeID, referenceID);
    return pairs;
}

}  // namespace quendral
