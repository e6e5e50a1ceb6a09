/*
 * Computes the child order of one merged folder at a time from the reference's and the target's
 * child lists. Each list is first filtered to the folder's present, undropped members, with
 * repeats removed. When the folder exists only on the target, or the stored structure shows that
 * only the target changed the order of the shared items, the target's list is the base; otherwise
 * the reference's is. The other list's new items are spliced into a singly linked list kept in
 * next_, and members neither list named follow in text order. Every mark set during a call is
 * cleared before it returns, so one object serves folder after folder.
 */
#include "core/planning/merge_child_order.h"

#include <algorithm>

namespace quendral {
namespace {

// Bit marks per merged node: seen in the reference list, seen in the target list, listed in the
// stored children, and kept or placed already; several can be set at once.
enum Flag : unsigned char { inReference = 1, inTarget = 2, inStored = 4, taken = 8 };

}  // namespace

MergeChildOrder::MergeChildOrder(const MergeTables& tables) : tables_(tables) {
    flags_.assign(tables.mergedCount(), 0);
    next_.assign(tables.mergedCount(), MergedIndex());
}

std::vector<MergedIndex> MergeChildOrder::referenceList(MergedIndex folder) {
    std::vector<MergedIndex> list;
    if (tables_.isTargetOnly(folder)) return list;
    for (ReferenceIndex child : tables_.reference.childList(MergeTables::referenceNumber(folder))) {
        MergedIndex id = MergeTables::merged(child);
        // Only present, undropped nodes whose merged parent is this folder count; the inReference
        // mark drops a second listing of the same id.
        if (!tables_.isMember(folder, id) || (flags_[id] & inReference)) continue;
        flags_[id] |= inReference;
        list.push_back(id);
    }
    return list;
}

std::vector<MergedIndex> MergeChildOrder::targetList(MergedIndex folder) {
    std::vector<MergedIndex> list;
    TargetIndex targetFolder = tables_.targetID(folder);
    if (targetFolder.isNone()) return list;
    for (TargetIndex child : tables_.target.childList(targetFolder)) {
        MergedIndex id = tables_.mergedID(child);
        // mergedID maps a linked target child to its reference number, so both lists name one item
        // by one number.
        if (!tables_.isMember(folder, id) || (flags_[id] & inTarget)) continue;
        flags_[id] |= inTarget;
        list.push_back(id);
    }
    return list;
}

// The target's order counts only when the target alone reordered, judged on
// the items all three lists share.
bool MergeChildOrder::onlyTargetReordered(MergedIndex folder, const std::vector<MergedIndex>& referenceOrder,
                                          const std::vector<MergedIndex>& targetOrder) {
    // A target-only folder has no stored children to compare against.
    if (tables_.isTargetOnly(folder)) return false;
    const auto& storedChildren = tables_.storedChildren[MergeTables::referenceNumber(folder)];
    if (!storedChildren) return false;
    std::vector<MergedIndex> stored;
    for (ReferenceIndex child : *storedChildren) stored.push_back(MergeTables::merged(child));
    for (MergedIndex id : stored) flags_[id] |= inStored;
    constexpr unsigned char inAll = inReference | inTarget | inStored;
    auto shared = [&](const std::vector<MergedIndex>& list) {
        std::vector<MergedIndex> kept;
        for (MergedIndex id : list) {
            // taken keeps only the first occurrence within one list and is cleared right after, so
            // each of the three calls starts clean.
            if ((flags_[id] & inAll) != inAll || (flags_[id] & taken)) continue;
            flags_[id] |= taken;
            kept.push_back(id);
        }
        for (MergedIndex id : kept) flags_[id] &= static_cast<unsigned char>(~taken);
        return kept;
    };
    std::vector<MergedIndex> storedShared = shared(stored);
    // Example: stored A B C, reference A B C, target B A C gives true; had the reference also
    // moved, or the target not, the reference's order stays the base.
    bool result = shared(targetOrder) != storedShared && shared(referenceOrder) == storedShared;
    for (MergedIndex id : stored) flags_[id] &= static_cast<unsigned char>(~inStored);
    return result;
}

std::vector<MergedIndex> MergeChildOrder::of(MergedIndex folder, std::vector<MergedIndex> members) {
    std::vector<MergedIndex> referenceOrder = referenceList(folder);
    std::vector<MergedIndex> targetOrder = targetList(folder);
    bool targetFirst = tables_.isTargetOnly(folder) || onlyTargetReordered(folder, referenceOrder, targetOrder);
    // Clears inReference and inTarget, so that taken alone marks what is placed from here on.
    for (MergedIndex id : referenceOrder) flags_[id] = 0;
    for (MergedIndex id : targetOrder) flags_[id] = 0;
    const std::vector<MergedIndex>& base = targetFirst ? targetOrder : referenceOrder;
    const std::vector<MergedIndex>& second = targetFirst ? referenceOrder : targetOrder;

    // Each id of the second list goes right after the nearest id before it
    // in that list that is placed already, or first when there is none.
    MergedIndex head;
    MergedIndex tail;
    for (MergedIndex id : base) {
        (tail.isNone() ? head : next_[tail]) = id;
        next_[id] = MergedIndex();
        tail = id;
        flags_[id] = taken;
    }
    MergedIndex previous;
    for (MergedIndex id : second) {
        if (!(flags_[id] & taken)) {
            flags_[id] = taken;
            // Example: base A B C and second list A X C Y: X goes after A and Y after C, giving A
            // X B C Y; a new id with no earlier sibling goes to the head.
            MergedIndex& link = previous.isNone() ? head : next_[previous];
            next_[id] = link;
            link = id;
        }
        // previous advances on ids already placed too, so a new id follows its nearest earlier
        // sibling in the second list wherever the base put that sibling.
        previous = id;
    }
    std::vector<MergedIndex> ordered;
    for (MergedIndex id = head; !id.isNone(); id = next_[id]) ordered.push_back(id);
    // Members either list placed are removed; the rest, which neither side listed under this
    // folder, come last in text order.
    std::erase_if(members, [&](MergedIndex id) { return flags_[id] & taken; });
    tables_.sortByText(members);
    ordered.insert(ordered.end(), members.begin(), members.end());
    // Resets the marks for the next call; next_ needs no reset, because every placed id's link is
    // written before it is read.
    for (MergedIndex id : ordered) flags_[id] = 0;
    return ordered;
}

}  // namespace quendral
