#pragma once

#include <set>
#include <string>
#include <vector>

#include "core/model/sync_reference.h"
#include "core/model/sync_state_store.h"
#include "core/support/text_key.h"

namespace quendral {

namespace BookmarkCleanup {

// After bookmarks were removed from the reference by a cleanup: records, for
// every target whose stored state was built against `reference`, the target
// nodes mirroring them as approved removals, so the target's next sync takes
// them away without asking. `stateStore` is the runner's. An empty set reads
// and writes nothing. Throws SyncRunError (state) when the state cannot be
// loaded (nothing is written then) or saved; the caller logs it, the removal
// itself stands.
void approveRemovals(const SyncStateStore& stateStore, const std::set<std::string, CanonicalLess>& removedIDs,
                     const SyncReference& reference, const std::vector<std::string>& targets);

}  // namespace BookmarkCleanup

}  // namespace quendral
