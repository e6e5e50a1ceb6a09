/*
 * Loads the sync state once and, for each listed target built against the given reference, maps
 * the removed reference IDs through the profile's links to that target's Chrome IDs. It merges
 * them into the approved removals and saves the whole state once.
 */
#include "core/cleanup/removal_approval.h"

#include "core/running/sync_run_error.h"

namespace quendral {

void BookmarkCleanup::approveRemovals(const SyncStateStore& stateStore,
                                      const std::set<std::string, CanonicalLess>& removedIDs,
                                      const SyncReference& reference, const std::vector<std::string>& targets) {
    if (removedIDs.empty()) return;
    SyncState state;
    try {
        state = stateStore.load();
    } catch (const SyncStateError& error) {
        throw SyncRunError::stateFailed(error);
    }
    for (const std::string& target : targets) {
        auto stored = state.profiles.find(target);
        // A target with no stored state mirrors nothing, so it is skipped.
        if (stored == state.profiles.end()) continue;
        SyncState::Profile& profile = stored->second;
        // A target still built against another reference mirrors other items.
        if (!(profile.syncReference() == reference)) continue;
        std::set<std::string, CanonicalLess> approved;
        for (const std::string& id : removedIDs) {
            auto link = profile.links.find(id);
            // A removed ID that the profile has no link for is ignored.
            if (link != profile.links.end()) approved.insert(link->second.chromeID);
        }
        if (approved.empty()) continue;
        // Merging through the set keeps the list sorted and free of duplicates under
        // CanonicalLess; existing {b} plus new {a, b} gives {a, b}.
        approved.insert(profile.approvedRemovals.begin(), profile.approvedRemovals.end());
        profile.approvedRemovals.assign(approved.begin(), approved.end());
    }
    try {
        // The state is saved whenever removedIDs is non-empty, even if no profile changed.
        stateStore.save(state);
    } catch (const SyncStateError& error) {
        throw SyncRunError::stateFailed(error);
    }
}

}  // namespace quendral
