/*
 * Brings the browser's working tree in line with the desired folder hierarchy, and records each
 * change as a browser operation. reconcileFolder walks the desired folders depth first on an
 * explicit stack and passes each folder to reconcileOne. reconcileOne matches every desired child
 * to a browser node by an existing link, matchFolders or matchBookmark, and creates a node where
 * none matches. It then moves only the matched children that lie outside the longest run already
 * in desired order. Matches go into claimed and newLinks as they are made, and created nodes go
 * into created, pendingCreations and createdItems. folderContents_ exists only while one
 * reconcileFolder call runs.
 */
#include <string>
#include <unordered_map>

#include "core/planning/folder_contents.h"
#include "core/planning/planning_run.h"

namespace quendral {

using Handle = WorkingTree::Handle;

void PlanningRun::reconcileFolder(std::span<const Index> desiredChildren, Handle folder) {
    // Depth first in desired order, each folder's children placed before any
    // subfolder is entered, without recursing as deep as the tree.
    std::vector<std::pair<std::span<const Index>, Handle>> pending{{desiredChildren, folder}};
    folderContents_ = std::make_shared<FolderContents>(context_->desired, *context_->texts, tree, comparableTitles);
    while (!pending.empty()) {
        auto [children, browserFolder] = pending.back();
        pending.pop_back();
        // placed holds a node for every child, created if nothing matched, so a subfolder created
        // just now can be entered as a parent.
        std::vector<Handle> placed = reconcileOne(children, browserFolder);
        for (std::size_t i = children.size(); i-- > 0;) {
            if (context_->desired.item(children[i]).isFolder()) {
                pending.emplace_back(context_->desired.children(children[i]), placed[i]);
            }
        }
    }
    folderContents_.reset();
}

std::vector<Handle> PlanningRun::reconcileOne(std::span<const Index> desiredChildren, Handle folder) {
    const DesiredIndex& desired = context_->desired;
    std::vector<Handle> folderMatches = matchFolders(desiredChildren, folder);
    std::vector<Handle> candidates;
    tree.forEachChild(folder, [&](Handle node) {
        if (isAvailable(node, false)) candidates.push_back(node);
    });
    BookmarkIndex index = folderIndex(candidates);

    std::vector<Handle> match(desiredChildren.size(), WorkingTree::none);
    std::unordered_map<Handle, int> position;
    for (std::size_t i = 0; i < desiredChildren.size(); ++i) {
        Index child = desiredChildren[i];
        Handle found = usableLink(child);
        if (found == WorkingTree::none) {
            found = desired.item(child).isFolder() ? folderMatches[i] : matchBookmark(child, folder, index);
        }
        if (found == WorkingTree::none) continue;
        claimed.insert(found);
        newLinks[child] = found;
        match[i] = found;
        // try_emplace keeps the first desired position if one handle was found for two children.
        position.try_emplace(found, static_cast<int>(i));
    }

    std::vector<std::pair<Handle, int>> sequence;
    // Matched nodes in current browser order with their desired positions; unmatched browser
    // children take no part in ordering.
    tree.forEachChild(folder, [&](Handle node) {
        if (auto found = position.find(node); found != position.end()) sequence.emplace_back(node, found->second);
    });
    std::vector<Handle> stableList = stableChildren(sequence);
    std::unordered_map<Handle, bool> stable;
    for (Handle node : stableList) stable[node] = true;

    // The first stable node in browser order anchors desired child 0. Example: browser order A, B,
    // C at desired positions 2, 0, 1 makes B and C stable and firstStable B; child 0 (B) stays, C
    // goes after B, and only A is moved, after C.
    Handle firstStable = WorkingTree::none;
    for (const auto& [node, unused] : sequence) {
        if (stable.count(node) > 0) {
            firstStable = node;
            break;
        }
    }
    Handle previous = WorkingTree::none;
    for (std::size_t i = 0; i < desiredChildren.size(); ++i) {
        // Each child after the first goes right after the previous one, so the children end up
        // contiguous and in desired order; with no stable node the first goes to the end.
        WorkingTree::Position place = i > 0                              ? WorkingTree::Position::after(previous)
                                      : firstStable != WorkingTree::none ? WorkingTree::Position::before(firstStable)
                                                                         : WorkingTree::Position::atEnd();
        Handle node = match[i];
        if (node == WorkingTree::none) {
            node = createItem(desiredChildren[i], folder, tree.targetIndex(place, folder));
            claimed.insert(node);
            newLinks[desiredChildren[i]] = node;
            match[i] = node;
        } else {
            if (stable.count(node) == 0) {
                ChromeNodeRef parent = parentReference(folder);
                Handle from = tree.parent(node);
                // The move is sent and counted only when tree.move returns an index, but both the
                // old and the new parent are reported as changed either way.
                if (std::optional<int> index = tree.move(node, folder, place)) {
                    operations.push_back(ChromeOperation::move(tree.id(node), std::move(parent), *index));
                    ++summary.moved;
                }
                contentsChanged(from);
                contentsChanged(folder);
            }
            updateItem(node, desiredChildren[i]);
        }
        previous = node;
    }
    return match;
}

std::vector<Handle> PlanningRun::stableChildren(const std::vector<std::pair<Handle, int>>& sequence) const {
    // Longest strictly increasing run of desired positions, by patience
    // sorting; of several, the one this finds decides which children move.
    std::vector<std::size_t> tails;
    // tails[l] is the index of the smallest last position ending a run of length l + 1;
    // predecessor uses sequence.size() as its no-predecessor mark.
    std::vector<std::size_t> predecessor(sequence.size(), sequence.size());
    for (std::size_t k = 0; k < sequence.size(); ++k) {
        std::size_t low = 0;
        std::size_t high = tails.size();
        while (low < high) {
            std::size_t middle = (low + high) / 2;
            // Strict <: a position not above a tail replaces that tail instead of extending the
            // run.
            if (sequence[tails[middle]].second < sequence[k].second) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        if (low > 0) predecessor[k] = tails[low - 1];
        if (low == tails.size()) {
            tails.push_back(k);
        } else {
            tails[low] = k;
        }
    }
    std::vector<Handle> result;
    if (tails.empty()) return result;
    // Walks back from the end of the longest run, so the nodes come out in reverse browser order;
    // callers use them only as a set. Example: positions 2, 0, 1, 3 give tails 1, 2, 3 and the
    // nodes at 3, 2, 1.
    for (std::size_t k = tails.back(); k != sequence.size(); k = predecessor[k]) result.push_back(sequence[k].first);
    return result;
}

ChromeNodeRef PlanningRun::parentReference(Handle folder) const {
    // A folder created in this run is named by its new-N reference, any other by its existing id.
    return created.contains(folder) ? ChromeNodeRef::created(tree.id(folder)) : ChromeNodeRef::existing(tree.id(folder));
}

Handle PlanningRun::createItem(Index child, Handle parent, int index) {
    const DesiredIndex::Item& item = context_->desired.item(child);
    const BookmarkNode& source = *item.node;
    // References count from new-1 in creation order, as created grows by one per call.
    std::string reference = "new-" + std::to_string(created.size() + 1);
    ChromeNodeRef parentRef = parentReference(parent);
    // What is sent shares the reference's text where it is the same.
    PendingCreation creation{source.id, source.title, source.url, parentRef, {}, {}};
    creation.sentTitle = item.changedSentTitle ? CompactText(*item.changedSentTitle) : creation.safariTitle;
    creation.sentURL = item.changedSentURL ? std::optional<CompactText>(*item.changedSentURL) : creation.safariURL;
    operations.push_back(ChromeOperation::create(reference, parentRef, index, item.sentTitle(), item.sentURL()));
    Handle node = tree.add(reference, item.sentTitleID, item.sentURLID, parent, index);
    contentsChanged(parent);
    // comparableTitles is indexed by handle, so it is grown with empty entries to reach a new one.
    if (node >= comparableTitles.size()) comparableTitles.resize(node + 1, TextTable::empty);
    comparableTitles[node] = item.sentTitleKey;
    created.insert(node);
    pendingCreations.push_back(std::move(creation));
    createdItems.push_back(child);
    ++summary.added;
    return node;
}

void PlanningRun::updateItem(Handle node, Index child) {
    if (!tree.contains(node)) return;
    const DesiredIndex::Item& item = context_->desired.item(child);
    bool titleChanges = tree.title(node) != item.sentTitleID;
    bool urlChanges = false;
    if (!item.isFolder()) {
        TextID current = tree.url(node);
        // A bookmark's URL counts as changed when it has none, or when it equals neither the
        // desired URL nor, where there is one, the canonical URL.
        urlChanges = current == noText ||
                     (current != item.url && !(item.canonicalURL != noText && item.canonicalURL == current));
    }
    if (!titleChanges && !urlChanges) return;
    // Neither side changed the item since the last sync: the browser keeps
    // its texts in a form of its own, which is left as it is. (Nothing before
    // this has changed the texts of a resolved link's node, so `tree` still
    // holds them as received.)
    if (context_->analysis.resolvedNode(child) == node && context_->unchangedSinceSync(child, tree)) return;
    operations.push_back(ChromeOperation::update(tree.id(node), titleChanges ? std::optional(item.sentTitle()) : std::nullopt,
                                                 urlChanges ? item.sentURL() : std::nullopt));
    tree.update(node, titleChanges ? std::optional(item.sentTitleID) : std::nullopt,
                urlChanges ? std::optional(item.sentURLID) : std::nullopt);
    if (titleChanges) comparableTitles[node] = item.sentTitleKey;
    contentsChanged(tree.parent(node));
    ++summary.updated;
}

}  // namespace quendral
