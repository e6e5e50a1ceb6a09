/*
 * Turns a plan's links into browser ids once its creations have run, indexes its pending
 * creations, and collects the created parents that a batch of operations depends on.
 */
#include "core/planning/sync_plan.h"

namespace quendral {

TextMap<std::string> SyncPlan::resolvedLinks(const TextMap<std::string>& createdIDs) const {
    TextMap<std::string> result;
    for (const auto& [referenceID, node] : links) {
        if (const std::string* id = resolvedID(node, createdIDs)) result.emplace_hint(result.end(), referenceID, *id);
    }
    return result;
}

SyncPlan::PendingIndex SyncPlan::indexPending() const {
    PendingIndex index;
    index.reserve(pendingCreations.size());
    // The index's keys view strings owned by pendingCreations, so it is valid only while the plan
    // is unchanged and alive.
    for (const auto& [ref, creation] : pendingCreations) index.emplace(ref, &creation);
    return index;
}

std::vector<std::string> SyncPlan::createdParentRefs(const std::vector<ChromeOperation>& operations) {
    std::vector<std::string> refs;
    for (const ChromeOperation& operation : operations) {
        const ChromeNodeRef* parent = nullptr;
        if (const auto* create = operation.as<ChromeOperation::Create>()) parent = &create->parent;
        // Operations other than creates and moves leave parent null and add nothing.
        if (const auto* move = operation.as<ChromeOperation::Move>()) parent = &move->parent;
        if (parent && parent->isCreated()) refs.push_back(parent->value);
    }
    return refs;
}

}  // namespace quendral
