#include "tests/support/coordination/history_file.h"

#include "core/support/atomic_file.h"
#include "core/support/json_writer.h"

namespace quendral::testing {

void writeHistory(const std::filesystem::path& supportDirectory, const std::vector<SyncHistoryEntry>& history) {
    json::Ordered list = json::Ordered::array();
    for (const SyncHistoryEntry& entry : history) list.push_back(entry.toJson());
    files::writeAtomically(supportDirectory / "history.json", json::write(list, {}));
}

}  // namespace quendral::testing
