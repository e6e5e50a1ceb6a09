#include "core/planning/sync_plan.h"

namespace quendral {

TextMap<std::string> SyncPlan::resolvedLinks(const TextMap<std::string>& createdIDs) const {
    TextMap<std::string> result;
    for (const auto& [referenceID, node] : links) {
        if (!node.isCreated()) {
            result.emplace_hint(result.end(), referenceID, node.value);
            continue;
        }
        auto created = createdIDs.find(node.value);
        if (created != createdIDs.end()) result.emplace_hint(result.end(), referenceID, created->second);
    }
    return result;
}

std::vector<std::string> SyncPlan::createdParentRefs(const std::vector<ChromeOperation>& operations) {
    std::vector<std::string> refs;
    for (const ChromeOperation& operation : operations) {
        const ChromeNodeRef* parent = nullptr;
        if (const auto* create = operation.as<ChromeOperation::Create>()) parent = &create->parent;
        if (const auto* move = operation.as<ChromeOperation::Move>()) parent = &move->parent;
        if (parent && parent->isCreated()) refs.push_back(parent->value);
    }
    return refs;
}

}  // namespace quendral
