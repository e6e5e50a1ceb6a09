#pragma once

#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/chrome_node_ref.h"
#include "core/model/chrome_operation.h"
#include "core/model/sync_state.h"
#include "core/planning/sync_summary.h"

namespace quendral {

// What one plan asks of a target profile, and what it learned on the way.
struct SyncPlan {
    std::vector<ChromeOperation> operations;  // in the order the extension applies them
    TextMap<ChromeNodeRef> links;             // reference id -> existing node or client reference
    TextMap<PendingCreation> pendingCreations;  // by client reference, one per create
    // Links of deleted reference items whose node still resolves and was not
    // claimed again, with chromeID set to that node.
    TextMap<LinkRecord> orphanRecords;
    std::set<std::string, CanonicalLess> removedIDs;  // descendants of removed folders included
    SyncSummary summary;
    int chromeOnlyBookmarks = 0;  // unclaimed target bookmarks left under the synced folders
    int chromeOnlyRemoved = 0;    // items removed because only the target had them
    int chromeOnlyCopies = 0;     // with `keep`: what removing copies would remove
    int movedFromOtherFolders = 0;
    int keptFolders = 0;  // linked folders kept for items that are not to be removed
    int trustedLinks = 0;
    int distrustedLinks = 0;
    int missingLinks = 0;
    bool requiresConfirmation = false;

    // The pending creations by client reference, viewing this plan's keys:
    // for looking them up one at a time while the plan lives.
    using PendingIndex = std::unordered_map<std::string_view, const PendingCreation*, CanonicalHash, CanonicalEqual>;
    PendingIndex indexPending() const;

    // The links after an apply: created references through `createdIDs`
    // (client reference -> browser id); those it lacks are left out.
    TextMap<std::string> resolvedLinks(const TextMap<std::string>& createdIDs) const;
    // One link's browser id the same way, from any map of client reference to
    // browser id; null for a created reference it lacks.
    template <typename CreatedIDs>
    static const std::string* resolvedID(const ChromeNodeRef& node, const CreatedIDs& createdIDs) {
        if (!node.isCreated()) return &node.value;
        auto created = createdIDs.find(node.value);
        return created == createdIDs.end() ? nullptr : &created->second;
    }

    // The client references that creates and moves among `operations` take as
    // parent, in order, repeats kept: what a batch needs from earlier batches.
    static std::vector<std::string> createdParentRefs(const std::vector<ChromeOperation>& operations);

    friend bool operator==(const SyncPlan&, const SyncPlan&) = default;
};

}  // namespace quendral
