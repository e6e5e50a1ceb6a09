#pragma once

#include <vector>

#include "core/planning/merge_tables.h"

namespace quendral {

// The order of the children of one merged folder: the reference's order with
// the target's items woven in after their nearest earlier sibling, or the
// target's order when only the target reordered since the last sync (judged
// on the items the reference, the target and the stored structure share);
// members neither side lists come last in text order.
class MergeChildOrder {
public:
    explicit MergeChildOrder(const MergeTables& tables);

    std::vector<MergedIndex> of(MergedIndex folder, std::vector<MergedIndex> members);

private:
    std::vector<MergedIndex> referenceList(MergedIndex folder);
    std::vector<MergedIndex> targetList(MergedIndex folder);
    bool onlyTargetReordered(MergedIndex folder, const std::vector<MergedIndex>& referenceOrder,
                             const std::vector<MergedIndex>& targetOrder);

    const MergeTables& tables_;
    // Scratch space, clear between calls: marks by merged node, and the
    // links of the list being woven (each id sits in one folder only).
    MergeTable<MergedIndex, unsigned char> flags_;
    MergeTable<MergedIndex, MergedIndex> next_;
};

}  // namespace quendral
