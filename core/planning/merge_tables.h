#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/sync_state.h"
#include "core/planning/merge_index.h"
#include "core/planning/merge_side.h"
#include "core/support/text_key.h"

namespace quendral {

// The working tables of one two-way merge: both trees, the links and the
// stored structure by number, the pairs found between the trees, and the
// merged tree's nodes as they are decided, with the lookups between the
// three id spaces. Merged numbers: a reference item keeps its reference
// number, an item found only on the target is the reference table's size
// plus its target number.
struct MergeTables {
    using ReferenceSide = MergeSide<ReferenceIndex>;
    using TargetSide = MergeSide<TargetIndex>;

    // One node of the merged tree; its texts stay in the caller's trees.
    struct Node {
        const std::string* title = nullptr;
        const std::optional<std::string>* url = nullptr;
        MergedIndex parent;
        bool present = false;
        bool isFolder() const { return !url->has_value(); }
    };

    MergeTables(ReferenceSide reference, TargetSide target, const TextMap<LinkRecord>& links,
                const std::optional<TextMap<std::vector<std::string>>>& structure);

    ReferenceSide reference;
    TargetSide target;
    std::size_t referenceCount = 0;
    std::size_t targetCount = 0;

    std::vector<std::pair<ReferenceIndex, const LinkRecord*>> links;  // in ascending reference id (text order)
    MergeTable<ReferenceIndex, const LinkRecord*> linkFor;
    MergeTable<ReferenceIndex, ReferenceIndex> oldParent;  // from the stored structure
    MergeTable<ReferenceIndex, std::optional<std::vector<ReferenceIndex>>> storedChildren;

    MergeTable<ReferenceIndex, TargetIndex> referenceToTarget;
    MergeTable<TargetIndex, ReferenceIndex> targetToReference;
    MergeTable<TargetIndex, ReferenceIndex> deletedInReference;  // the item the reference deleted
    MergeTable<TargetIndex, const LinkRecord*> deletedRecord;
    MergeTable<TargetIndex, bool> confirmedDeletions;

    MergeTable<MergedIndex, Node> nodes;
    MergeTable<MergedIndex, bool> dropped;
    MergeTable<MergedIndex, bool> movedByTarget;
    MergeTable<MergedIndex, bool> broughtBack;
    std::size_t mergedCount() const { return referenceCount + targetCount; }

    // Between the id spaces.
    static MergedIndex merged(ReferenceIndex index) { return index.isNone() ? MergedIndex() : MergedIndex(index.at()); }
    MergedIndex targetOnly(TargetIndex index) const { return MergedIndex(referenceCount + index.at()); }
    bool isTargetOnly(MergedIndex index) const { return index.at() >= referenceCount; }
    // The reference number of a merged node that is no target-only one.
    static ReferenceIndex referenceNumber(MergedIndex index) { return ReferenceIndex(index.at()); }
    // The target number of a target-only merged node.
    TargetIndex targetNumber(MergedIndex index) const { return TargetIndex(index.at() - referenceCount); }
    // The reference item of a merged node, when it is one.
    const ReferenceSide::Item* referenceItem(MergedIndex index) const {
        return isTargetOnly(index) ? nullptr : reference.item(referenceNumber(index));
    }

    // A target item in the merged tree: the containers as they are, a linked
    // item as its reference item, any other item as a target-only one.
    MergedIndex mergedID(TargetIndex index) const;
    // The same, but an item the reference deleted as that deleted item.
    MergedIndex formerMergedID(TargetIndex index) const;
    // The target item a merged node stands for; none when there is none.
    TargetIndex targetID(MergedIndex index) const;

    Node& node(MergedIndex index) { return nodes[index]; }
    const Node& node(MergedIndex index) const { return nodes[index]; }
    bool isPlaceableParent(MergedIndex index) const;
    bool isMember(MergedIndex folder, MergedIndex index) const {
        return node(index).present && node(index).parent == folder && !dropped[index];
    }

    // The merged id as text: the reference id, or "t:" and the target id.
    std::string outputID(MergedIndex index) const;
    // Plain text order of the merged ids.
    void sortByText(std::vector<MergedIndex>& ids) const;
};

}  // namespace quendral
