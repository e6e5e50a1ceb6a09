/*
 * Adapts the application model, its sync coordinator and its hub into the sync tree's source and
 * actions. The constructor forwards the listed model signals to changed(). Most getters and
 * actions pass straight through to the models. The installed browser list is read once at
 * construction and kept, and only refreshInstalledBrowsers() reads it again.
 */
#include "app/menu/app_sync_tree.h"

namespace quendral {

AppSyncTree::AppSyncTree(AppModel& model, const InstalledBrowsers& browsers, QObject* parent)
    : SyncTreeSource(parent), model_(model), browsers_(browsers), installed_(browsers.installed()) {
    // A getter whose model signal is not in one of these lists will not prompt the tree to update
    // when its value changes.
    for (auto signal : {&SyncCoordinator::referenceChanged, &SyncCoordinator::targetsChanged,
                        &SyncCoordinator::referenceStatusChanged, &SyncCoordinator::statesChanged,
                        &SyncCoordinator::twoWayTargetsChanged, &SyncCoordinator::pausedUntilChanged,
                        &SyncCoordinator::unfinishedRestoreChanged,
                        &SyncCoordinator::historyChanged, &SyncCoordinator::isBusyChanged,
                        &SyncCoordinator::duplicateNoticeChanged}) {
        connect(&model_.sync(), signal, this, &MenuSource::changed);
    }
    for (auto signal : {&AppModel::safariChanged, &AppModel::hostInstallChanged, &AppModel::chosenBrowsersChanged}) {
        connect(&model_, signal, this, &MenuSource::changed);
    }
    for (auto signal : {&ChromeHub::profilesChanged, &ChromeHub::knownNamesChanged, &ChromeHub::knownBrowsersChanged}) {
        connect(&model_.hub(), signal, this, &MenuSource::changed);
    }
}

bool AppSyncTree::refreshInstalledBrowsers() {
    std::vector<BrowserApp> installed = browsers_.installed();
    // Comparing with the kept list means an unchanged reread emits nothing and returns false.
    if (installed == installed_) return false;
    installed_ = std::move(installed);
    emit changed();
    return true;
}

std::optional<SyncHistoryEntry> AppSyncTree::lastChange() const {
    const SyncHistoryEntry* entry = sync().lastChange();
    if (entry == nullptr) return std::nullopt;
    // The entry is copied into the optional, so callers hold no pointer into the coordinator's
    // history.
    return *entry;
}

}  // namespace quendral
