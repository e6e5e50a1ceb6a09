#pragma once

#include <vector>

#include <filesystem>

#include "core/running/sync_history_store.h"

namespace quendral::testing {

// Writes history.json in the support folder with these entries as they are
// (repeats and last dates included), for a coordinator started afterwards.
void writeHistory(const std::filesystem::path& supportDirectory, const std::vector<SyncHistoryEntry>& history);

}  // namespace quendral::testing
