/*
 * Implements the Backups tab's static rules as functions of the coordinator, the backup store and
 * dates alone, with no widget state. The tab calls them to choose which profiles to offer and how
 * to label them, to turn the store's files into list items, and to word row dates, restore and
 * delete dialogs, export file names and snapshot names. User-facing text goes through ui::text and
 * ui::textWith, with names and summaries passed in through ui::verbatim.
 */
#include <algorithm>

#include "app/coordination/history_text.h"
#include "app/settings/backup_settings.h"
#include "app/ui/date_wording.h"
#include "app/ui/texts.h"

namespace quendral {

// Targets keep the user's order, and the reference profile is appended only when it is not already
// a target, so no profile appears twice. With no reference, the targets alone are offered.
std::vector<std::string> BackupSettings::profiles(const BackupsCoordinator& sync) {
    std::vector<std::string> offered = sync.targets();
    std::optional<SyncReference> reference = sync.reference();
    std::optional<std::string> referenceProfile = reference ? reference->profileID() : std::nullopt;
    if (referenceProfile && std::find(offered.begin(), offered.end(), *referenceProfile) == offered.end()) {
        offered.push_back(*referenceProfile);
    }
    return offered;
}

// Built from up to three parts: the known name (or an ellipsis and the id's tail), the browser
// when known, and "Reference" when this profile is the reference's.
QString BackupSettings::profileLabel(const BackupsCoordinator& sync, const std::string& profileID) {
    QString label;
    if (std::optional<std::string> name = sync.profileName(profileID)) {
        label = ui::verbatim(*name);
    } else {
        label = QStringLiteral("\u2026") + ui::idTail(profileID);
    }
    // Built once and reused across calls.
    static const QString separator = QStringLiteral(" \u00B7 ");
    if (std::optional<std::string> browser = sync.browserName(profileID)) label += separator + ui::verbatim(*browser);
    std::optional<SyncReference> reference = sync.reference();
    if (reference && reference->profileID() == profileID) {
        label += separator + ui::text("Reference");
    }
    return label;
}

std::vector<BackupSettings::BackupItem> BackupSettings::listBackups(const BackupStore& store,
                                                                    const std::string& profileID) {
    // Read once before the loop, so each file's snapshot name is a map lookup by its bare file
    // name.
    std::map<std::string, std::string> names = store.snapshotNames();
    std::vector<BackupItem> items;
    // Items keep the order the store returns the files in; a file counts as a Safari backup when
    // safariBackup yields a value for it.
    for (const std::filesystem::path& file : store.backups(profileID)) {
        std::optional<Date> date = BackupStore::date(file);
        if (!date) continue;
        std::optional<std::string> name;
        if (auto found = names.find(file.filename().string()); found != names.end()) name = found->second;
        items.push_back({file, *date, store.safariBackup(file).has_value(), std::move(name)});
    }
    return items;
}

QString BackupSettings::rowDate(const BackupItem& item, const DateStyle& style) {
    // Whether the item has a snapshot name alone chooses between the two wordings.
    if (item.snapshotName) return ui::DateWording::abbreviatedDateShortTime(item.date, style.locale, style.zone);
    return ui::DateWording::abbreviatedDate(item.date, style.locale, style.zone) + QStringLiteral(", ") +
           ui::DateWording::standardTime(item.date, style.locale, style.zone);
}

QString BackupSettings::restoreTitle(const BackupItem& item, const DateStyle& style) {
    return ui::textWith("Restore the profile as it was on %@?",
                        {ui::DateWording::abbreviatedDateShortTime(item.date, style.locale, style.zone)});
}

QString BackupSettings::restoreMessage(const SyncSummary& summary) {
    return ui::verbatim(HistoryText::summaryText(summary)) +
           ui::text(". Quendral first saves the profile as it is now, so this can be undone, then pauses syncing: "
                    "resume it from the menu when you're done. With perfect sync on, the next sync removes again "
                    "what isn't in the reference.");
}

QString BackupSettings::restoredMessage(const SyncSummary& summary) {
    return ui::textWith("Restored: %@. Syncing is paused until you resume it from the menu.",
                        {ui::verbatim(HistoryText::summaryText(summary))});
}

QString BackupSettings::unfinishedRestoreMessage(const QString& profileLabel) {
    return ui::textWith("A restore of %@ did not finish, so syncing is paused until you resume it from the menu.",
                        {profileLabel});
}

QString BackupSettings::suggestedName(Export kind, Date date) {
    // The calendar date in UTC: the first ten characters of the ISO form.
    QString day = QString::fromStdString(dates::iso8601(date).substr(0, 10));
    return kind == Export::profile ? ui::textWith("Profile bookmarks %@.html", {day})
                                   : ui::textWith("Reference bookmarks %@.html", {day});
}

// For example, "  Trip  " gives "Trip", while "   " trims to nothing and gives the date and time
// of now in the given style.
std::string BackupSettings::snapshotName(const QString& typed, Date now, const DateStyle& style) {
    QString name = typed.trimmed();
    if (name.isEmpty()) name = ui::DateWording::abbreviatedDateShortTime(now, style.locale, style.zone);
    return name.toStdString();
}

QString BackupSettings::deleteTitle(const BackupItem& item) {
    // An item without a snapshot name shows empty quotes rather than failing.
    return ui::textWith("Delete the snapshot \u201C%@\u201D?", {ui::verbatim(item.snapshotName.value_or(""))});
}

}  // namespace quendral
