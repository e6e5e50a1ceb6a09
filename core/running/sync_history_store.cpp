/*
 * Reads and writes the sync log, a JSON array of entries kept oldest first. SyncHistoryEntry
 * converts itself to and from JSON and stores its kind as a name from a fixed table. record reads
 * the file again on every call, then either folds the new entry into the last one as a repeat or
 * appends it, trims the list to the newest entries and writes it back. read tells a missing file
 * from an unreadable one, so that record can move an unreadable file aside before writing a new
 * one. Nothing is held in memory between calls.
 */
#include "core/running/sync_history_store.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>

#include "core/model/bridge.h"
#include "core/support/aside_file.h"
#include "core/support/atomic_file.h"
#include "core/support/uuid.h"

namespace quendral {
namespace {

using Kind = SyncHistoryEntry::Kind;

// The order must match the Kind enum: kindName indexes this table by the enum's value and
// kindNamed casts the index back. Reordering either one changes what stored files mean.
constexpr std::array<std::string_view, 8> kindNames{
    "upToDate", "applied", "needsConfirmation", "standby", "failed", "paused", "resumed", "restored"};

// Both dates of a new entry get the precision the file keeps, so an entry read back compares equal
// to the one that was written.
Date wholeSeconds(Date date) {
    return std::chrono::floor<std::chrono::seconds>(date);
}

// Only these four kinds can become a repeat count. Applied, paused, resumed and restored always
// get an entry of their own.
bool canRepeat(Kind kind) {
    return kind == Kind::upToDate || kind == Kind::needsConfirmation || kind == Kind::standby ||
           kind == Kind::failed;
}

// The standard 36-character form, either case; given back upper-case.
std::string readUUID(const std::string& text) {
    // The text must be exactly 36 characters. Positions 8, 13, 18 and 23 must be hyphens and every
    // other character a hex digit, so a single 'g' anywhere fails the check.
    bool valid = text.size() == 36;
    for (std::size_t i = 0; valid && i < text.size(); ++i) {
        bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        valid = hyphen ? text[i] == '-' : std::isxdigit(static_cast<unsigned char>(text[i])) != 0;
    }
    if (!valid) throw json::JsonReadError(json::JsonReadError::Kind::invalidValue, "history entry id is no UUID");
    std::string upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

// An unparsable date throws the same error type as any other bad key, so read treats the whole
// file as unreadable.
Date readDate(const json::Value& object, std::string_view key) {
    std::optional<Date> date = dates::parseISO8601(json::requiredString(object, key));
    if (!date) throw json::JsonReadError(json::JsonReadError::Kind::invalidValue, "history entry date unreadable");
    return *date;
}

// If one entry fails to read, the exception leaves this function and no partial list is returned.
std::vector<SyncHistoryEntry> decode(const std::string& bytes) {
    json::Value list = json::parse(bytes);
    json::expectArray(list, "history");
    std::vector<SyncHistoryEntry> entries;
    entries.reserve(list.size());
    for (const json::Value& item : list) entries.push_back(SyncHistoryEntry::fromJson(item));
    return entries;
}

std::string encode(const std::vector<SyncHistoryEntry>& entries) {
    json::Ordered list = json::Ordered::array();
    for (const SyncHistoryEntry& entry : entries) list.push_back(entry.toJson());
    return json::write(list, {.sortedKeys = true, .escapeSlashes = true});
}

}  // namespace

// The default repeats of 1 counts this first recording.
SyncHistoryEntry::SyncHistoryEntry(Date date, std::optional<std::string> profile, Kind kind,
                                   std::optional<SyncSummary> summary, std::optional<std::string> detail)
    : id(makeUUID()),
      date(wholeSeconds(date)),
      lastDate(wholeSeconds(date)),
      profile(std::move(profile)),
      kind(kind),
      summary(summary),
      detail(std::move(detail)) {}

// at() throws std::out_of_range for a value outside the table instead of reading past its end.
std::string_view SyncHistoryEntry::kindName(Kind kind) {
    return kindNames.at(static_cast<std::size_t>(kind));
}

std::optional<Kind> SyncHistoryEntry::kindNamed(std::string_view name) {
    for (std::size_t i = 0; i < kindNames.size(); ++i) {
        if (kindNames[i] == name) return static_cast<Kind>(i);
    }
    return std::nullopt;
}

// The id and both dates are not compared, so a fresh entry with its own id can still be absorbed.
bool SyncHistoryEntry::absorbs(const SyncHistoryEntry& next) const {
    return canRepeat(next.kind) && kind == next.kind && profile == next.profile && summary == next.summary &&
           detail == next.detail;
}

SyncHistoryEntry SyncHistoryEntry::fromJson(const json::Value& value) {
    json::expectObject(value, "history entry");
    SyncHistoryEntry entry;
    entry.id = readUUID(json::requiredString(value, "id"));
    entry.date = readDate(value, "date");
    entry.repeats = json::requiredInteger(value, "repeats");
    entry.lastDate = readDate(value, "lastDate");
    entry.profile = json::optionalString(value, "profile");
    std::optional<Kind> kind = kindNamed(json::requiredString(value, "kind"));
    if (!kind) throw json::JsonReadError(json::JsonReadError::Kind::invalidValue, "history entry kind unknown");
    entry.kind = *kind;
    if (const json::Value* summary = json::optionalObject(value, "summary")) {
        entry.summary = SyncSummary::fromJson(*summary);
    }
    entry.detail = json::optionalString(value, "detail");
    return entry;
}

json::Ordered SyncHistoryEntry::toJson() const {
    json::Ordered object;
    object["date"] = dates::iso8601(date);
    if (detail) object["detail"] = *detail;
    object["id"] = id;
    object["kind"] = std::string(kindName(kind));
    object["lastDate"] = dates::iso8601(lastDate);
    if (profile) object["profile"] = *profile;
    object["repeats"] = repeats;
    if (summary) object["summary"] = summary->toJson();
    return object;
}

std::filesystem::path SyncHistoryStore::defaultURL(const UserPaths& paths) {
    return Bridge::supportDirectory(paths) / "history.json";
}

// entries is cleared first, so every failing path leaves it empty. ENOENT maps to missing, so
// record then writes a new file without setting anything aside.
SyncHistoryStore::Found SyncHistoryStore::read(std::vector<SyncHistoryEntry>& entries) const {
    entries.clear();
    std::string bytes;
    try {
        bytes = files::readFile(url, maxFileBytes);
    } catch (const files::FileError& error) {
        return error.code == ENOENT ? Found::missing : Found::unreadable;
    }
    try {
        entries = decode(bytes);
        return Found::entries;
    } catch (const json::JsonReadError&) {
    } catch (const nlohmann::json::exception&) {
    }
    entries.clear();
    return Found::unreadable;
}

// The Found value is dropped here, so a missing file and an unreadable one both give an empty
// list.
std::vector<SyncHistoryEntry> SyncHistoryStore::load() const {
    std::vector<SyncHistoryEntry> entries;
    read(entries);
    return entries;
}

std::vector<SyncHistoryEntry> SyncHistoryStore::record(const SyncHistoryEntry& entry) const {
    std::vector<SyncHistoryEntry> entries;
    bool writable = true;
    if (read(entries) == Found::unreadable) {
        // The file may hold a history worth recovering by hand: move it aside
        // rather than replace it, and leave it alone when it cannot be moved.
        writable = !files::setAside(url, entry.date);
    }

    // Example: the last entry is failed with detail "x" and repeats 2. Recording another failed
    // "x" with the same profile and summary makes repeats 3 and sets lastDate to the new date; the
    // new entry's id is dropped.
    if (!entries.empty() && entries.back().absorbs(entry)) {
        entries.back().repeats += 1;
        entries.back().lastDate = entry.date;
    } else {
        entries.push_back(entry);
    }
    // A limit of 0 or below still keeps one entry, so the one just recorded survives. Example:
    // with limit 3 and 5 entries, the two oldest are erased from the front.
    std::size_t keep = static_cast<std::size_t>(std::max<std::int64_t>(limit, 1));
    if (entries.size() > keep) entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(keep));

    if (writable) {
        try {
            files::writeAtomically(url, encode(entries));
        } catch (const files::FileError&) {
            // The list still holds the entry; the log shows it until the next start.
        }
    }
    // The list is returned even when nothing was written.
    return entries;
}

}  // namespace quendral
