#include "app/menu/app_sync_tree.h"

namespace quendral {

AppSyncTree::AppSyncTree(AppModel& model, const InstalledBrowsers& browsers, QObject* parent)
    : SyncTreeSource(parent), model_(model), browsers_(browsers) {
    for (auto signal : {&SyncCoordinator::referenceChanged, &SyncCoordinator::targetsChanged,
                        &SyncCoordinator::referenceStatusChanged, &SyncCoordinator::statesChanged,
                        &SyncCoordinator::twoWayTargetsChanged, &SyncCoordinator::pausedUntilChanged,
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

std::optional<SyncHistoryEntry> AppSyncTree::lastChange() const {
    const SyncHistoryEntry* entry = sync().lastChange();
    if (entry == nullptr) return std::nullopt;
    return *entry;
}

}  // namespace quendral
