/*
 * Adapts the sync coordinator and its hub to the interface the Backups tab reads. The constructor
 * funnels four coordinator signals and three hub signals into the single changed() signal, and
 * every method hands its arguments straight to the coordinator or the hub, adding no state of its
 * own.
 */
#include "app/settings/coordinator_backups.h"

namespace quendral {

CoordinatorBackups::CoordinatorBackups(SyncCoordinator& coordinator, QObject* parent)
    : BackupsCoordinator(parent), coordinator_(coordinator) {
    // Every listed notification becomes changed(), so the tab rereads all it shows rather than one
    // field; this object is the receiver, so the connections end with it.
    for (auto signal : {&SyncCoordinator::referenceChanged, &SyncCoordinator::targetsChanged,
                        &SyncCoordinator::isBusyChanged, &SyncCoordinator::unfinishedRestoreChanged}) {
        connect(&coordinator_, signal, this, &BackupsCoordinator::changed);
    }
    ChromeHub& hub = coordinator_.hub();
    for (auto signal : {&ChromeHub::profilesChanged, &ChromeHub::knownNamesChanged, &ChromeHub::knownBrowsersChanged}) {
        connect(&hub, signal, this, &BackupsCoordinator::changed);
    }
}

std::optional<std::string> CoordinatorBackups::profileName(const std::string& profileID) const {
    return coordinator_.hub().name(profileID);
}

std::optional<std::string> CoordinatorBackups::browserName(const std::string& profileID) const {
    // A profile the hub has no browser for yields nullopt rather than an empty name.
    const Browser* browser = coordinator_.hub().browser(profileID);
    if (browser == nullptr) return std::nullopt;
    return browser->name;
}

QCoro::Task<SyncSummary> CoordinatorBackups::previewRestore(BackupItem item, std::string profileID) {
    // The arguments were taken by value, so they are moved on; the task returned is the
    // coordinator's own.
    return coordinator_.previewRestore(std::move(item), std::move(profileID));
}

QCoro::Task<SyncSummary> CoordinatorBackups::restore(BackupItem item, std::string profileID) {
    return coordinator_.restore(std::move(item), std::move(profileID));
}

QCoro::Task<> CoordinatorBackups::saveSnapshot(std::string profileID, std::string name) {
    return coordinator_.saveSnapshot(std::move(profileID), std::move(name));
}

}  // namespace quendral
