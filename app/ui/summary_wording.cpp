/*
 * Words sync summaries through text(), which looks up each key and fills its %lld placeholders
 * with the counts in the order added, updated, moved, removed.
 */
#include "app/ui/summary_wording.h"

#include "app/ui/texts.h"

namespace quendral::ui {

QString summaryText(const std::optional<SyncSummary>& summary) {
    // A missing summary reads like an empty one.
    if (!summary || summary->isEmpty()) return text("nothing to change");
    return text("%lld added · %lld updated · %lld moved · %lld removed",
                {summary->added, summary->updated, summary->moved, summary->removed});
}

QString countsText(const SyncSummary& summary) {
    if (summary.isEmpty()) return text("Nothing to change");
    return text("%lld to add · %lld to update · %lld to move · %lld to remove",
                {summary.added, summary.updated, summary.moved, summary.removed});
}

}  // namespace quendral::ui
