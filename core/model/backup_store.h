#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/chrome_bookmarks.h"
#include "core/model/safari_bookmarks.h"
#include "core/support/dates.h"
#include "core/support/day_calendar.h"
#include "core/support/user_paths.h"

namespace quendral {

// Which backups pruning keeps: the `latest` newest, and the earliest of each
// local day over `days` days ending with the newest backup's day.
struct BackupRetention {
    std::int64_t latest = 100;
    std::int64_t days = 365;

    static constexpr BackupRetention standard() { return {100, 365}; }

    friend bool operator==(const BackupRetention&, const BackupRetention&) = default;
};

class BackupError : public std::runtime_error {
public:
    enum class Kind { writeFailed };

    BackupError(Kind kind, std::string text);

    Kind kind;
    std::string text;  // the system's description of what failed

    friend bool operator==(const BackupError& a, const BackupError& b) {
        return a.kind == b.kind && a.text == b.text;
    }
};

// Copies of profile trees in one flat folder:
//   chrome-{profile}-{stamp}.json  the profile's tree
//   safari-{profile}-{stamp}.json  the reference's tree saved with it, if any
//   snapshots.json                 chrome file name -> snapshot name
// Every operation reads the folder afresh.
struct BackupStore {
    using Path = std::filesystem::path;

    Path directory;

    explicit BackupStore(Path directory) : directory(std::move(directory)) {}

    // backups/ in the support folder.
    static Path defaultDirectory(const UserPaths& paths);

    // Writes the backup (companion first), then prunes the profile's older
    // ordinary backups; prunes nothing while snapshots.json exists but cannot
    // be read. Returns the chrome file; throws BackupError.
    Path save(const ChromeBookmarks& tree, const std::optional<SafariBookmarks>& safari, std::string_view profile,
              Date date, const BackupRetention& retention, const DayCalendar& calendar) const;
    // A named backup that pruning never removes; throws BackupError. An
    // unreadable snapshots.json is first set aside (files::setAside, stamped
    // with `date`); when it cannot be moved, the name is not recorded.
    Path saveSnapshot(const ChromeBookmarks& tree, const std::optional<SafariBookmarks>& safari,
                      std::string_view profile, Date date, const std::string& name) const;

    // The profile's chrome files, snapshots included, newest first.
    std::vector<Path> backups(std::string_view profile) const;
    // An unreadable or undecodable snapshots.json gives an empty map.
    std::map<std::string, std::string> snapshotNames() const;
    std::optional<std::string> snapshotName(const Path& backup) const;
    // Forgets the name and removes the backup; nothing for an unnamed one.
    void deleteSnapshot(const Path& backup) const;
    // The companion of a chrome file, when it exists in this folder.
    std::optional<Path> safariBackup(const Path& backup) const;

    // Read and decoding errors (files::FileError, json::JsonReadError) pass through.
    ChromeBookmarks load(const Path& backup) const;
    SafariBookmarks loadSafari(const Path& companion) const;

    // The date in a backup or companion file name; nothing when it does not parse.
    static std::optional<Date> date(const Path& backup);

    // Every scalar other than a letter, mark, digit or "-" becomes "_".
    static std::string sanitizedProfileID(std::string_view profile);
    // The candidates (newest first) that survive a save of `newFile`.
    static std::set<Path> prune(const std::vector<Path>& candidates, const Path& newFile, std::int64_t latest,
                                std::int64_t days, const DayCalendar& calendar);
    // Removes a chrome file of this folder with its companion, ignoring errors;
    // any other path is left alone.
    void deleteBackup(const Path& backup) const;
};

}  // namespace quendral
