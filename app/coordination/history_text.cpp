/*
 * Turns a sync confirmation reason and a sync summary into localized display text.
 */
#include "app/coordination/history_text.h"

#include <array>
#include <utility>

#include "app/coordination/localized.h"

namespace quendral::HistoryText {

std::string reasonText(const std::optional<std::string>& reason) {
    if (!reason) return "?";
    // Known case names map to English text, and only that text is translated on lookup; a linear
    // scan over six pairs is enough.
    static constexpr std::array<std::pair<const char*, const char*>, 6> words{{
        {"firstSync", "first sync"},
        {"targetFoldersChanged", "the browser keeps the bookmarks in other folders"},
        {"chromeContentChanged", "most of Quendral's bookmarks are gone from the profile"},
        {"largeRemoval", "many removals"},
        {"largeChange", "many moves or renames"},
        {"twoWayStart", "two-way sync turned on"},
    }};
    for (const auto& [name, text] : words) {
        if (*reason == name) return localized(text);
    }
    // A name missing from the table is shown untranslated rather than dropped.
    return *reason;
}

std::string summaryText(const std::optional<SyncSummary>& summary, Wrapping wrapping) {
    if (!summary || summary->isEmpty()) return localized("nothing to change");
    // For example, added 1, updated 2, moved 0 and removed 3 give "1 added · 2 updated · 0 moved ·
    // 3 removed"; with betweenItems, each space before a word or a dot is U+00A0, while the space
    // after each dot stays breakable.
    const std::string space = wrapping == Wrapping::betweenItems ? "\u00A0" : " ";
    const std::string dot = space + "\u00B7 ";
    return std::to_string(summary->added) + space + localized("added") + dot + std::to_string(summary->updated) +
           space + localized("updated") + dot + std::to_string(summary->moved) + space + localized("moved") + dot +
           std::to_string(summary->removed) + space + localized("removed");
}

}  // namespace quendral::HistoryText
