/*
 * Flattens one tree of a two-way merge into tables by number. MergeIDTable gives each canonical id
 * a number, the two containers first. MergeSide walks the bar's subtree and then Other's in
 * pre-order, filling the item, child-list and order tables. The walk also records in clash the
 * first id that lands on a container number or, on the reference side, starts with the target-only
 * prefix.
 */
#include "core/planning/merge_side.h"

#include <utility>

#include "core/model/bookmark_walk.h"
#include "core/planning/two_way_merge.h"
#include "core/support/text_key.h"

namespace quendral {
namespace {

constexpr std::string_view targetPrefix = "t:";

std::size_t countNodes(const std::vector<const BookmarkNode*>& tops) {
    std::size_t count = 0;
    BookmarkWalk::trees(tops, [&](const BookmarkNode&) { ++count; });
    return count;
}

}  // namespace

template <typename Index>
MergeIDTable<Index>::MergeIDTable() {
    // Interning the container keys first, into an empty table, gives them numbers 0 and 1, the
    // numbers bar() and other() use.
    intern(TwoWayMerge::barKey);
    intern(TwoWayMerge::otherKey);
}

template <typename Index>
Index MergeIDTable<Index>::intern(std::string_view id) {
    // Spellings with the same canonical form share one number; a new key gets the next free
    // number, the table's current size.
    auto [slot, added] = numbers_.try_emplace(text::canonical(id), Index(keys_.size()));
    // The stored pointer is to the map's own key, which a node-based map keeps in place across
    // rehashing.
    if (added) keys_.push_back(&slot->first);
    return slot->second;
}

template <typename Index>
void MergeIDTable<Index>::reserve(std::size_t count) {
    numbers_.reserve(count);
    keys_.reserve(count);
}

template <typename Index>
Index MergeIDTable<Index>::find(std::string_view id) const {
    auto found = numbers_.find(text::canonical(id));
    return found == numbers_.end() ? Index() : found->second;
}

template <typename Index>
MergeSide<Index>::MergeSide(const std::vector<const BookmarkNode*>& barItems,
                            const std::vector<const BookmarkNode*>& otherItems, bool isReference) {
    // Room for the links' and the stored structure's ids of the reference too.
    ids.reserve(2 * (countNodes(barItems) + countNodes(otherItems)) + 2);
    add(Index::bar(), barItems, isReference);
    add(Index::other(), otherItems, isReference);
}

template <typename Index>
void MergeSide<Index>::grow() {
    // Called after interning, so that every number handed out so far indexes both tables.
    items.resize(ids.size());
    children.resize(ids.size());
}

template <typename Index>
void MergeSide<Index>::add(Index parent, const std::vector<const BookmarkNode*>& nodes, bool isReference) {
    struct Frame {
        Index parent;
        std::vector<std::pair<Index, const BookmarkNode*>> entries;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    auto open = [&](Index folder, const std::vector<const BookmarkNode*>& list) {
        Frame frame{folder, {}};
        std::vector<Index> childIDs;
        for (const BookmarkNode* child : list) {
            Index index = ids.intern(child->id);
            bool reserved = index.isContainer() || (isReference && child->id.starts_with(targetPrefix));
            if (reserved && !clash) clash = child->id;
            frame.entries.emplace_back(index, child);
            childIDs.push_back(index);
        }
        // grow runs after the children are interned, since they may be new numbers; a folder
        // listed twice has its child list replaced by the later one.
        grow();
        children[folder] = std::move(childIDs);
        stack.push_back(std::move(frame));
    };
    open(parent, nodes);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.entries.size()) {
            stack.pop_back();
            continue;
        }
        // The entry is copied out, so the push inside open, which can move the stack's storage,
        // leaves it intact.
        auto [index, node] = frame.entries[frame.next++];
        items[index] = Item{node, frame.parent};
        order.push_back(index);
        if (!node->isFolder()) continue;
        std::vector<const BookmarkNode*> list;
        for (const BookmarkNode& child : node->children) list.push_back(&child);
        // The child frame goes on top, so a folder's whole subtree is numbered before its next
        // sibling.
        open(index, list);
    }
}

// The templates are defined here and instantiated for both spaces, matching the extern
// declarations in the header.
template class MergeIDTable<ReferenceIndex>;
template class MergeIDTable<TargetIndex>;
template struct MergeSide<ReferenceIndex>;
template struct MergeSide<TargetIndex>;

}  // namespace quendral
