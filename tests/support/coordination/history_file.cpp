/*
 * Test helpers that seed history.json in a support folder and build history entries at ISO 8601
 * dates, all for profile "A1B2".
 */
#include "tests/support/coordination/history_file.h"

#include "core/support/atomic_file.h"
#include "core/support/dates.h"
#include "core/support/json_writer.h"

namespace quendral::testing {

void writeHistory(const std::filesystem::path& supportDirectory, const std::vector<SyncHistoryEntry>& history) {
    json::Ordered list = json::Ordered::array();
    for (const SyncHistoryEntry& entry : history) list.push_back(entry.toJson());
    // Each entry is serialised by its own toJson, in the order given, and the whole list goes out
    // in one writeAtomically call.
    files::writeAtomically(supportDirectory / "history.json", json::write(list, {}));
}

Date at(const char* iso) {
    // The parse result is dereferenced as it stands, so the string must parse.
    return *dates::parseISO8601(iso);
}

SyncHistoryEntry historyEntry(const char* date, SyncHistoryEntry::Kind kind, std::optional<SyncSummary> summary,
                              std::optional<std::string> detail) {
    return SyncHistoryEntry(at(date), "A1B2", kind, summary, std::move(detail));
}

}  // namespace quendral::testing
