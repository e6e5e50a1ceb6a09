#include "app/coordination/history_text.h"

#include <array>
#include <utility>

#include "app/coordination/localized.h"

namespace quendral::HistoryText {

std::string reasonText(const std::optional<std::string>& reason) {
    if (!reason) return "?";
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
    return *reason;
}

std::string summaryText(const std::optional<SyncSummary>& summary) {
    if (!summary || summary->isEmpty()) return localized("nothing to change");
    return std::to_string(summary->added) + " " + localized("added") + " \u00B7 " + std::to_string(summary->updated) +
           " " + localized("updated") + " \u00B7 " + std::to_string(summary->moved) + " " + localized("moved") +
           " \u00B7 " + std::to_string(summary->removed) + " " + localized("removed");
}

}  // namespace quendral::HistoryText
