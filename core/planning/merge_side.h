#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/bookmark_node.h"
#include "core/planning/merge_index.h"

namespace quendral {

// The ids of one tree of a two-way merge by number, the two containers first;
// canonically equal spellings share one number, so that the merge's working
// state is held in tables by number.
template <typename Index>
class MergeIDTable {
public:
    MergeIDTable();

    Index intern(std::string_view id);
    void reserve(std::size_t count);
    Index find(std::string_view id) const;  // none when never entered
    const std::string& key(Index index) const { return *keys_[index.at()]; }
    std::size_t size() const { return keys_.size(); }

private:
    std::unordered_map<std::string, Index> numbers_;
    std::vector<const std::string*> keys_;  // keys of a node-based map stay put
};

// One tree of a two-way merge seen flat: items by number, child lists by
// parent, numbers in pre-order (the bar's subtree first, then Other's).
template <typename Index>
struct MergeSide {
    // The node itself stays in the caller's tree for the whole merge.
    struct Item {
        const BookmarkNode* node = nullptr;
        Index parent;

        const std::string& id() const { return node->id; }
        const std::string& title() const { return node->title; }
        const std::optional<std::string>& url() const { return node->url; }
        const std::optional<double>& dateAdded() const { return node->dateAdded; }
        bool isFolder() const { return node->isFolder(); }
    };

    MergeIDTable<Index> ids;
    MergeTable<Index, Item> items;  // no node: the number names no item of this tree
    MergeTable<Index, std::vector<Index>> children;
    std::vector<Index> order;
    // The first id that reads as a container, or in the reference as a
    // target-only merged id ("t:..."): the merge cannot tell them apart.
    std::optional<std::string> clash;

    // The items directly in the bar and directly in Other, and all below them.
    MergeSide(const std::vector<const BookmarkNode*>& barItems, const std::vector<const BookmarkNode*>& otherItems,
              bool isReference);

    const Item* item(Index index) const { return items.covers(index) && items[index].node ? &items[index] : nullptr; }
    std::span<const Index> childList(Index index) const {
        if (!children.covers(index)) return {};
        return children[index];
    }
    // Room in the tables for every id entered so far.
    void grow();

private:
    // A repeated id replaces the earlier item, as the tree's last word on it.
    void add(Index parent, const std::vector<const BookmarkNode*>& nodes, bool isReference);
};

extern template class MergeIDTable<ReferenceIndex>;
extern template class MergeIDTable<TargetIndex>;
extern template struct MergeSide<ReferenceIndex>;
extern template struct MergeSide<TargetIndex>;

}  // namespace quendral
