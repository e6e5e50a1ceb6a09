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

}  // namespace quendral
