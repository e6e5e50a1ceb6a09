/*
 * Keeps bookmark backups as JSON files in one folder. Each save writes the Chrome tree, and a
 * Safari companion when one is given, atomically, then prunes older backups of that profile by
 * count and by day. Backups named in snapshots.json are never pruned. Snapshots are ordinary
 * backups whose file name maps to a name in snapshots.json; if that file cannot be read, no
 * pruning takes place. The backups of a profile are found from file names alone, newest first. A
 * deletion removes the companion before the Chrome file, and only inside the folder.
 */
#include "core/model/backup_store.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <unicode/uchar.h>
#include <unistd.h>

#include "core/model/bridge.h"
#include "core/support/aside_file.h"
#include "core/support/atomic_file.h"
#include "core/support/json_reader.h"
#include "core/support/json_writer.h"
#include "core/support/text_key.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view chromePrefix = "chrome-";
constexpr std::string_view safariPrefix = "safari-";
constexpr std::string_view extension = ".json";
// The stamp's width in characters, so the part of a backup name after the profile prefix is 24
// characters long including ".json".
constexpr std::size_t stampLength = 19;
constexpr const char* snapshotsFile = "snapshots.json";

std::string encoded(const json::Ordered& value) {
    // Sorted keys and compact output make the same map always encode to the same bytes.
    return json::write(value, {.sortedKeys = true, .pretty = false, .escapeSlashes = true});
}

// Runs a step of a save; a file error becomes writeFailed with its description.
template <typename Step>
void writeStep(Step step) {
    try {
        step();
    } catch (const files::FileError& error) {
        // Only file errors are converted; any other exception passes through as it is.
        throw BackupError(BackupError::Kind::writeFailed, error.description());
    }
}

// The text `encoded` gives for the tree's JSON, streamed into the file as it
// is made, whole or not at all.
template <typename Tree>
void writeTree(const fs::path& file, const Tree& tree) {
    writeStep([&] {
        files::AtomicFileWriter writer(file);
        json::PrettyStream out = json::PrettyStream::compact(true, [&](std::string_view piece) { writer.write(piece); });
        tree.write(out);
        out.finish();
        writer.commit();
    });
}

std::string fileName(std::string_view profile, Date date) {
    // A profile "Profile 1" gives "chrome-Profile_1-" followed by the stamp and ".json".
    return std::string(chromePrefix) + BackupStore::sanitizedProfileID(profile) + "-" + dates::backupStamp(date) +
           std::string(extension);
}

// Companion first, then the chrome file, each whole; the folder is made first.
fs::path writeBackup(const fs::path& directory, const ChromeBookmarks& tree,
                     const std::optional<SafariBookmarks>& safari, const std::string& name) {
    fs::path file = directory / name;
    writeStep([&] { files::createDirectories(directory); });
    if (safari) {
        // The companion name swaps the "chrome-" prefix for "safari-" and keeps the rest.
        std::string companion = std::string(safariPrefix) + name.substr(chromePrefix.size());
        // A failing companion write throws before the Chrome file is written, so a Chrome backup
        // saved with Safari data never lacks its companion.
        writeTree(directory / companion, *safari);
    }
    writeTree(file, tree);
    return file;
}

void writeSnapshotNames(const fs::path& directory, const std::map<std::string, std::string>& names) {
    json::Ordered object = json::Ordered::object();
    for (const auto& [file, name] : names) object[file] = name;
    writeStep([&] { files::writeAtomically(directory / snapshotsFile, encoded(object)); });
}

// The snapshot names; nothing when snapshots.json exists but cannot be read
// or decoded, since any backup may then be a named snapshot.
std::optional<std::map<std::string, std::string>> readSnapshotNames(const fs::path& directory) {
    std::string bytes;
    try {
        bytes = files::readFile(directory / snapshotsFile);
    } catch (const files::FileError& error) {
        // A missing file means there are no snapshots yet, which is not a read failure.
        if (error.code == ENOENT) return std::map<std::string, std::string>{};
        return std::nullopt;
    }
    try {
        json::Value object = json::expectObject(json::parse(bytes));
        std::map<std::string, std::string> names;
        // A non-string value makes asString throw, and then the whole map counts as unreadable.
        for (const auto& [file, name] : object.items()) names[file] = json::asString(name, "snapshot name");
        return names;
    } catch (const json::JsonReadError&) {
    }
    return std::nullopt;
}

std::size_t scalarCount(std::string_view text) {
    return text::scalars(text).size();
}

fs::path normalFolder(const fs::path& folder) {
    std::error_code error;
    // weakly_canonical resolves the part that exists; on error, lexical normalization alone is
    // used, so a folder that is missing still compares.
    fs::path resolved = fs::weakly_canonical(folder, error);
    return error ? folder.lexically_normal() : resolved;
}

}  // namespace

BackupError::BackupError(Kind kind, std::string text)
    : std::runtime_error("backup not written: " + text), kind(kind), text(std::move(text)) {}

fs::path BackupStore::defaultDirectory(const UserPaths& paths) {
    return Bridge::supportDirectory(paths) / "backups";
}

std::string BackupStore::sanitizedProfileID(std::string_view profile) {
    std::u32string scalars = text::scalars(profile);
    for (char32_t& scalar : scalars) {
        // Letters, marks, numbers and '-' are kept and every other scalar becomes '_', so "My
        // Profile/1" gives "My_Profile_1".
        bool kept = scalar == U'-' || (U_GET_GC_MASK(static_cast<UChar32>(scalar)) &
                                       (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
        if (!kept) scalar = U'_';
    }
    return text::utf8(scalars);
}

fs::path BackupStore::save(const ChromeBookmarks& tree, const std::optional<SafariBookmarks>& safari,
                           std::string_view profile, Date date, const BackupRetention& retention,
                           const DayCalendar& calendar) const {
    // The backup is written before anything else; a write failure throws before any pruning.
    fs::path file = writeBackup(directory, tree, safari, fileName(profile, date));
    auto snapshots = readSnapshotNames(directory);
    if (!snapshots) return file;
    std::vector<fs::path> candidates = backups(profile);
    // Snapshots are taken out of the candidates, so they neither count toward `latest` nor get
    // deleted.
    std::erase_if(candidates, [&](const fs::path& candidate) {
        return snapshots->contains(candidate.filename().string());
    });
    auto survivors = prune(candidates, file, retention.latest, retention.days, calendar);
    for (const fs::path& candidate : candidates) {
        // deleteBackup ignores failures, so a backup that cannot be removed simply stays.
        if (!survivors.contains(candidate)) deleteBackup(candidate);
    }
    return file;
}

fs::path BackupStore::saveSnapshot(const ChromeBookmarks& tree, const std::optional<SafariBookmarks>& safari,
                                   std::string_view profile, Date date, const std::string& name) const {
    std::string file = fileName(profile, date);
    auto names = readSnapshotNames(directory);
    fs::path written = writeBackup(directory, tree, safari, file);
    if (!names) {
        // The names it held cannot be read but may be recovered by hand: kept
        // aside, never overwritten.
        if (std::error_code error = files::setAside(directory / snapshotsFile, date)) {
            // The backup is already written by now; if setting aside fails, it stays unnamed and
            // snapshots.json is left untouched.
            throw BackupError(BackupError::Kind::writeFailed, error.message());
        }
        names.emplace();
    }
    (*names)[file] = name;
    // Keyed by bare file name; a second snapshot with the same profile and stamp overwrites both
    // the file and its name.
    writeSnapshotNames(directory, *names);
    return written;
}

std::vector<fs::path> BackupStore::backups(std::string_view profile) const {
    // Both this prefix and each listed name go through text::canonical, so they match in one form.
    const std::string prefix = text::canonical(std::string(chromePrefix) + sanitizedProfileID(profile) + "-");
    std::vector<std::pair<std::string, fs::path>> found;  // canonical name, path
    std::error_code error;
    // A listing error ends the loop with what was found so far, which is nothing for a missing
    // folder.
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        std::string key = text::canonical(name);
        if (!key.starts_with(prefix) || !key.ends_with(extension)) continue;
        // The length check stops profile "Work" from taking files of "Work-2": "2-" plus the stamp
        // plus ".json" is 26 characters, not 24.
        if (scalarCount(std::string_view(key).substr(prefix.size())) != stampLength + extension.size()) continue;
        found.emplace_back(std::move(key), directory / name);
    }
    // Stamps have a fixed width, so descending names are newest first.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<fs::path> paths;
    paths.reserve(found.size());
    for (auto& entry : found) paths.push_back(std::move(entry.second));
    return paths;
}

std::map<std::string, std::string> BackupStore::snapshotNames() const {
    // Here an unreadable map reads as having no names, unlike in save, which then skips pruning.
    return readSnapshotNames(directory).value_or(std::map<std::string, std::string>{});
}

std::optional<std::string> BackupStore::snapshotName(const fs::path& backup) const {
    auto names = snapshotNames();
    auto found = names.find(backup.filename().string());
    if (found == names.end()) return std::nullopt;
    return found->second;
}

void BackupStore::deleteSnapshot(const fs::path& backup) const {
    auto names = snapshotNames();
    // A backup without a name is left alone. The names are saved before the files are removed, so
    // a failing save throws and leaves everything in place.
    if (names.erase(backup.filename().string()) == 0) return;
    writeSnapshotNames(directory, names);
    deleteBackup(backup);
}

std::optional<fs::path> BackupStore::safariBackup(const fs::path& backup) const {
    std::string name = backup.filename().string();
    if (!name.starts_with(chromePrefix)) return std::nullopt;
    fs::path companion = directory / (std::string(safariPrefix) + name.substr(chromePrefix.size()));
    std::error_code error;
    // An error while checking is treated as no companion.
    if (!fs::exists(companion, error)) return std::nullopt;
    return companion;
}

ChromeBookmarks BackupStore::load(const fs::path& backup) const {
    // Read and parse errors propagate as thrown by files and json, not as BackupError.
    return ChromeBookmarks::fromJson(json::parse(files::readFile(backup)));
}

SafariBookmarks BackupStore::loadSafari(const fs::path& companion) const {
    return SafariBookmarks::fromJson(json::parse(files::readFile(companion)));
}

std::optional<Date> BackupStore::date(const fs::path& backup) {
    std::string stem = backup.stem().string();
    if (stem.size() < stampLength) return std::nullopt;
    // The last 19 characters of the stem are taken; parseBackupStamp decides whether they are a
    // stamp.
    return dates::parseBackupStamp(std::string_view(stem).substr(stem.size() - stampLength));
}

std::set<fs::path> BackupStore::prune(const std::vector<fs::path>& candidates, const fs::path& newFile,
                                      std::int64_t latest, std::int64_t days, const DayCalendar& calendar) {
    // The new file always survives, whatever the retention says.
    std::set<fs::path> survivors{newFile};
    // `latest` counts the new file too: latest = 3 keeps it plus the next two candidates, which
    // come newest first from backups(). A `latest` of 0 or 1 keeps none of the others by count.
    std::int64_t othersKept = latest > 1 ? latest - 1 : 0;
    for (const fs::path& candidate : candidates) {
        if (othersKept == 0) break;
        if (candidate == newFile) continue;
        survivors.insert(candidate);
        --othersKept;
    }

    std::vector<std::pair<Date, fs::path>> dated;
    for (const fs::path& candidate : candidates) {
        if (auto stamp = date(candidate)) dated.emplace_back(*stamp, candidate);
    }
    // With no dated candidate, or days below 1, only the count rule applies.
    if (dated.empty() || days < 1) return survivors;
    Date newest = std::max_element(dated.begin(), dated.end())->first;
    auto newestDay = calendar.startOfDay(newest);
    // With days = 7, the cutoff is the newest backup's day start minus 6 days, which covers seven
    // calendar days including the newest's.
    auto cutoff = newestDay ? calendar.addingDays(*newestDay, -(days - 1)) : std::nullopt;
    if (!cutoff) return survivors;

    std::map<Date, std::pair<Date, fs::path>> earliestOfDay;  // day start -> (date, file)
    for (const auto& [stamp, file] : dated) {
        if (stamp < *cutoff) continue;
        auto day = calendar.startOfDay(stamp);
        if (!day) continue;
        auto found = earliestOfDay.find(*day);
        // The earliest backup of each day from the cutoff on is kept; of three backups on one day,
        // the first survives.
        if (found == earliestOfDay.end() || stamp < found->second.first) earliestOfDay[*day] = {stamp, file};
    }
    for (const auto& [day, entry] : earliestOfDay) survivors.insert(entry.second);
    return survivors;
}

void BackupStore::deleteBackup(const fs::path& backup) const {
    std::string name = backup.filename().string();
    // Only chrome files directly in this folder: a path from elsewhere is never removed.
    if (!name.starts_with(chromePrefix) || !name.ends_with(extension) ||
        normalFolder(backup.parent_path()) != normalFolder(directory)) {
        return;
    }
    // Results of unlink are ignored; the companion goes before the Chrome file.
    if (auto companion = safariBackup(backup)) ::unlink(companion->c_str());
    ::unlink((directory / name).c_str());
}

}  // namespace quendral
