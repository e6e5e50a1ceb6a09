/*
 * Builds the working tables of one merge and converts between the reference, target and merged
 * number spaces. The constructor interns the link ids and the stored structure's ids into the
 * reference's id table, so remembered items get reference numbers too. It then fixes the two
 * counts and sizes every table by them. Merged numbers put reference numbers first and target-only
 * items after them: with 10 reference numbers, target number 3 alone becomes merged 13. Output ids
 * and text sorting prefix target-only ids with "t:".
 */
#include "core/planning/merge_tables.h"

#include <algorithm>

namespace quendral {
namespace {

constexpr std::string_view targetPrefix = "t:";

}  // namespace

MergeTables::MergeTables(ReferenceSide referenceSide, TargetSide targetSide, const TextMap<LinkRecord>& linkMap,
                         const std::optional<TextMap<std::vector<std::string>>>& structure)
    : reference(std::move(referenceSide)), target(std::move(targetSide)) {
    // Both maps iterate in plain text order of their canonical keys.
    for (const auto& [id, record] : linkMap) links.emplace_back(reference.ids.intern(id), &record);
    std::vector<std::pair<ReferenceIndex, std::vector<ReferenceIndex>>> stored;
    if (structure) {
        for (const auto& [parent, ids] : *structure) {
            std::vector<ReferenceIndex> numbers;
            for (const std::string& id : ids) numbers.push_back(reference.ids.intern(id));
            stored.emplace_back(reference.ids.intern(parent), std::move(numbers));
        }
    }
    // Grows the reference tables over the numbers just interned; nothing may be interned after the
    // counts are taken, since target-only merged numbers start at referenceCount.
    reference.grow();
    referenceCount = reference.ids.size();
    targetCount = target.ids.size();
    linkFor.assign(referenceCount, nullptr);
    for (const auto& [index, record] : links) linkFor[index] = record;
    oldParent.assign(referenceCount, ReferenceIndex());
    storedChildren.resize(referenceCount);
    for (auto& [parent, numbers] : stored) {
        // A child listed under more than one stored parent keeps the last such parent in map
        // order.
        for (ReferenceIndex child : numbers) oldParent[child] = parent;
        storedChildren[parent] = std::move(numbers);
    }
    referenceToTarget.assign(referenceCount, TargetIndex());
    targetToReference.assign(targetCount, ReferenceIndex());
    deletedInReference.assign(targetCount, ReferenceIndex());
    deletedRecord.assign(targetCount, nullptr);
    confirmedDeletions.assign(targetCount, false);
    nodes.assign(mergedCount(), Node{});
    dropped.assign(mergedCount(), false);
    movedByTarget.assign(mergedCount(), false);
    broughtBack.assign(mergedCount(), false);
}

MergedIndex MergeTables::mergedID(TargetIndex index) const {
    // The containers are 0 and 1 in every space, so they map by number alone.
    if (index.isContainer()) return MergedIndex(index.at());
    ReferenceIndex linked = targetToReference[index];
    return linked.isNone() ? targetOnly(index) : merged(linked);
}

MergedIndex MergeTables::formerMergedID(TargetIndex index) const {
    ReferenceIndex deleted = deletedInReference[index];
    // A target item paired with an item the reference deleted maps to that deleted item's number;
    // any other item maps as mergedID does.
    return deleted.isNone() ? mergedID(index) : merged(deleted);
}

TargetIndex MergeTables::targetID(MergedIndex index) const {
    if (index.isContainer()) return TargetIndex(index.at());
    if (isTargetOnly(index)) return targetNumber(index);
    return referenceToTarget[referenceNumber(index)];
}

bool MergeTables::isPlaceableParent(MergedIndex index) const {
    if (index.isContainer()) return true;
    // Containers can always take children; any other node must be present, a folder (no URL) and
    // not dropped.
    return node(index).present && node(index).isFolder() && !dropped[index];
}

std::string MergeTables::outputID(MergedIndex index) const {
    if (!isTargetOnly(index)) return reference.item(referenceNumber(index))->id();
    return std::string(targetPrefix) + target.item(targetNumber(index))->id();
}

// Sorted beside their texts so that comparing stays within one array.
void MergeTables::sortByText(std::vector<MergedIndex>& ids) const {
    auto textOf = [&](MergedIndex index) {
        // Sorts by the canonical keys of the id tables, not by the items' own spellings; since
        // whole pairs are compared, equal texts fall back to merged number order.
        if (!isTargetOnly(index)) return reference.ids.key(referenceNumber(index));
        return std::string(targetPrefix) + target.ids.key(targetNumber(index));
    };
    std::vector<std::pair<std::string, MergedIndex>> keyed;
    keyed.reserve(ids.size());
    for (MergedIndex id : ids) keyed.emplace_back(textOf(id), id);
    std::sort(keyed.begin(), keyed.end());
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = keyed[i].second;
}

}  // namespace quendral
