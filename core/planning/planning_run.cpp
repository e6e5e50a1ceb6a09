/*
 * Implements the shared parts of a plan. These are the context's check that a link is unchanged
 * since the last sync, HandleSet insertion, the target bookmarks indexed by content with groupings
 * built on first use, and the setting up of planning runs. setUp gives a run its own copy of the
 * context's tree. setUpLast moves the tree out when no content index refers to it. Every run
 * starts with the untouchable nodes claimed and no new links.
 */
#include "core/planning/planning_run.h"

#include <algorithm>

#include "core/planning/date_key.h"

namespace quendral {

// This is true only when a record exists, its node is still in the tree, and the titles on both
// sides (plus the URLs for bookmarks) equal what the record kept.
bool PlanContext::unchangedSinceSync(DesiredIndex::Index item, const WorkingTree& tree) const {
    const LinkRecord* record = analysis.recordByItem[item];
    WorkingTree::Handle node = analysis.resolvedByItem[item];
    if (record == nullptr || !tree.contains(node)) return false;
    const DesiredIndex::Item& entry = desired.item(item);
    bool referenceSame = texts->equals(entry.title, record->safariTitle) &&
                         (entry.isFolder() || (record->safariURL && texts->equals(entry.url, *record->safariURL)));
    bool browserSame = texts->equals(tree.title(node), record->chromeTitle) &&
                       (entry.isFolder() || texts->equalsOrAbsent(tree.url(node), record->chromeURL));
    return referenceSame && browserSame;
}

bool HandleSet::insert(WorkingTree::Handle node) {
    // The flags grow to at least `node + 1` and at least double their size. For example, with 4
    // flags, inserting 5 gives 8.
    if (node >= flags_.size()) flags_.resize(std::max<std::size_t>(node + 1, flags_.size() * 2), false);
    // A duplicate returns false and leaves `members_` unchanged.
    if (flags_[node]) return false;
    flags_[node] = true;
    members_.push_back(node);
    return true;
}

BookmarksByContent::BookmarksByContent(const WorkingTree& tree, std::array<Handle, 2> roots,
                                       const std::vector<TextID>& titleKeys)
    : tree_(tree) {
    for (Handle root : roots) {
        for (Handle node : tree.descendants(root)) {
            if (tree.isFolder(node)) continue;
            lists_[tree.texts().pairKey(titleKeys[node], '\0', tree.url(node))].push_back(node);
        }
    }
}

const BookmarksByContent::Groups& BookmarksByContent::groups(std::uint64_t key, const List& all) const {
    // Groups are built once per key and cached. The returned reference stays valid because
    // elements of an unordered_map keep their addresses when it rehashes.
    auto [entry, isNew] = groups_.try_emplace(key);
    if (!isNew) return entry->second;
    Groups& groups = entry->second;
    for (Handle node : all) {
        // Unlisted nodes are grouped under `none`.
        Handle parent = tree_.isListed(node) ? tree_.parent(node) : WorkingTree::none;
        groups.byParent[parent].push_back(node);
        // Bookmarks without a date appear only in `byParent`.
        if (std::optional<double> date = tree_.dateAdded(node)) {
            groups.byDate[dateKey(*date)].push_back(node);
            groups.byDateAndParent[dateKey(*date)][parent].push_back(node);
        }
    }
    return groups;
}

const BookmarksByContent::List* BookmarksByContent::list(std::uint64_t key, std::optional<double> date,
                                                         Handle parent) const {
    auto all = lists_.find(key);
    if (all == lists_.end()) return nullptr;
    // With no date and no parent, nothing narrows the list, so the full list is returned.
    if (!date && parent == WorkingTree::none) return &all->second;
    const Groups& found = groups(key, all->second);
    if (!date) {
        auto byParent = found.byParent.find(parent);
        return byParent == found.byParent.end() ? nullptr : &byParent->second;
    }
    auto byDate = found.byDate.find(dateKey(*date));
    if (byDate == found.byDate.end()) return nullptr;
    if (parent == WorkingTree::none) return &byDate->second;
    // `at` finds the entry because every date entered in `byDate` was entered in `byDateAndParent`
    // in the same step.
    const auto& parents = found.byDateAndParent.at(dateKey(*date));
    auto byParent = parents.find(parent);
    return byParent == parents.end() ? nullptr : &byParent->second;
}

std::vector<DesiredIndex::Index> PlanningRun::indexDesired(const std::vector<const BookmarkNode*>& children,
                                                            DesiredIndex& desired) {
    return desired.add(children);
}

PlanningRun PlanningRun::setUp(std::shared_ptr<const PlanContext> context, Relocations relocations) {
    WorkingTree tree = context->tree;
    return setUp(std::move(context), std::move(relocations), std::move(tree));
}

PlanningRun PlanningRun::setUpLast(std::shared_ptr<PlanContext> context, Relocations relocations) {
    // The content index keeps a reference to the context's tree, so moving that tree out would
    // leave the index dangling; the run copies it instead.
    if (context->bookmarksByContent) return setUp(std::move(context), std::move(relocations));
    WorkingTree tree = std::move(context->tree);
    // Reassigning leaves the moved-from tree in a known blank state.
    context->tree = WorkingTree();
    return setUp(std::move(context), std::move(relocations), std::move(tree));
}

void PlanningRun::reserveCreations() {
    std::size_t count = context_->desired.size();
    tree.reserveAdded(count);
    comparableTitles.reserve(tree.handleCount() + count);
    operations.reserve(operations.size() + count);
    pendingCreations.reserve(pendingCreations.size() + count);
    createdItems.reserve(createdItems.size() + count);
}

PlanningRun PlanningRun::setUp(std::shared_ptr<const PlanContext> context, Relocations relocations,
                               WorkingTree tree) {
    PlanningRun run;
    run.tree = std::move(tree);
    run.relocations = std::move(relocations);
    // Claiming the untouchable nodes from the start keeps every matching and removal away from
    // them.
    run.claimed = context->untouchable;
    run.newLinks.assign(context->desired.size(), WorkingTree::none);
    run.comparableTitles = context->titleKeys;
    run.context_ = std::move(context);
    return run;
}

}  // namespace quendral
