#pragma once

#include <optional>
#include <string>

#include "core/planning/sync_summary.h"

namespace quendral::HistoryText {

// The words for a confirmation reason's case name ("firstSync" -> "first
// sync"); another name as it is; none -> "?". Shared by the sync log and the
// notifications.
std::string reasonText(const std::optional<std::string>& reason);

// Where a line of a summary may break.
enum class Wrapping {
    anywhere,
    betweenItems,  // no-break spaces keep each count with its word and each dot with the item before it
};

// "1 added · 2 updated · 0 moved · 3 removed", or "nothing to change" when
// there is no summary or all four counts are 0.
std::string summaryText(const std::optional<SyncSummary>& summary, Wrapping wrapping = Wrapping::anywhere);

}  // namespace quendral::HistoryText
