#pragma once

#include <optional>

#include <QString>

#include "core/planning/sync_summary.h"

namespace quendral::ui {

// The words of a history entry's summary: "nothing to change" without a
// summary or with four zero counts, else "%lld added · %lld updated ·
// %lld moved · %lld removed" with every count, zeros included.
QString summaryText(const std::optional<SyncSummary>& summary);

// The words of what a waiting sync would do: "Nothing to change", else
// "%lld to add · %lld to update · %lld to move · %lld to remove".
QString countsText(const SyncSummary& summary);

}  // namespace quendral::ui
