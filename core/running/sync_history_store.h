#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/planning/sync_summary.h"
#include "core/support/dates.h"
#include "core/support/json_reader.h"
#include "core/support/json_writer.h"
#include "core/support/user_paths.h"

namespace quendral {

// One line of the sync log: an outcome of one target's sync, a pause, a
// resume, a restore or a cleanup removal.
struct SyncHistoryEntry {
    // Stored as the case names; the order is the one the log's readers know.
    enum class Kind { upToDate, applied, needsConfirmation, standby, failed, paused, resumed, restored };

    std::string id;  // a UUID in its 36-character upper-case form
    Date date;       // first recorded, whole seconds
    std::int64_t repeats = 1;
    Date lastDate;  // last recorded, whole seconds
    std::optional<std::string> profile;
    Kind kind = Kind::upToDate;
    std::optional<SyncSummary> summary;
    std::optional<std::string> detail;

    // A new entry: a fresh id, recorded once at `date` (cut to whole seconds,
    // as the file keeps it).
    SyncHistoryEntry(Date date, std::optional<std::string> profile, Kind kind,
                     std::optional<SyncSummary> summary = std::nullopt,
                     std::optional<std::string> detail = std::nullopt);

    static std::string_view kindName(Kind kind);
    static std::optional<Kind> kindNamed(std::string_view name);

    // Whether recording `next` right after this entry only counts a repeat:
    // the same kind (one of those that repeat), profile, summary and detail.
    bool absorbs(const SyncHistoryEntry& next) const;

    // Every key required except "profile", "summary" and "detail"; throws
    // json::JsonReadError for anything else.
    static SyncHistoryEntry fromJson(const json::Value& value);
    json::Ordered toJson() const;

    friend bool operator==(const SyncHistoryEntry&, const SyncHistoryEntry&) = default;

private:
    SyncHistoryEntry() = default;
};

// history.json: the entries oldest first, at most `limit` of them. Keeps no
// list in memory and never fails toward its caller: every call reads the file
// again, an unreadable file reads as empty and a failed write is ignored.
struct SyncHistoryStore {
    std::filesystem::path url;
    std::int64_t limit;

    SyncHistoryStore(std::filesystem::path url, std::int64_t limit) : url(std::move(url)), limit(limit) {}

    // history.json in the support folder.
    static std::filesystem::path defaultURL(const UserPaths& paths);
    // A history is small; anything larger than this is not one.
    static constexpr std::size_t maxFileBytes = 16 * 1024 * 1024;

    // The stored entries; empty when the file is missing or any part of it
    // cannot be read.
    std::vector<SyncHistoryEntry> load() const;

    // Appends `entry`, or counts it as a repeat of the last entry, keeps the
    // newest max(limit, 1) entries, writes the file and returns the list as it
    // now stands (also when the write failed). A file that exists but cannot
    // be read is first set aside (files::setAside, stamped with the entry's
    // date) so that nothing is lost; when it cannot be moved it is left as it
    // is and not overwritten.
    std::vector<SyncHistoryEntry> record(const SyncHistoryEntry& entry) const;

private:
    enum class Found { entries, missing, unreadable };
    Found read(std::vector<SyncHistoryEntry>& entries) const;
};

}  // namespace quendral
