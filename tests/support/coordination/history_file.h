#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/running/sync_history_store.h"

namespace quendral::testing {

// Writes history.json in the support folder with these entries as they are
// (repeats and last dates included), for a coordinator started afterwards.
void writeHistory(const std::filesystem::path& supportDirectory, const std::vector<SyncHistoryEntry>& history);

// A date written as ISO 8601, which must be valid.
Date at(const char* iso);
// One outcome of profile "A1B2" at an ISO 8601 date.
SyncHistoryEntry historyEntry(const char* date, SyncHistoryEntry::Kind kind,
                              std::optional<SyncSummary> summary = std::nullopt,
                              std::optional<std::string> detail = std::nullopt);

}  // namespace quendral::testing
