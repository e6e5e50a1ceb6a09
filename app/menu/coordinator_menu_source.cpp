/*
 * Adapts the coordinator to the menu's MenuSource interface. The constructor forwards each listed
 * coordinator signal to MenuSource::changed, so the window re-reads the source after any of them.
 */
#include "app/menu/coordinator_menu_source.h"

namespace quendral {

CoordinatorMenuSource::CoordinatorMenuSource(const SyncCoordinator& coordinator, QObject* parent)
    : MenuSource(parent), coordinator_(coordinator) {
    for (auto signal : {&SyncCoordinator::pausedUntilChanged, &SyncCoordinator::unfinishedRestoreChanged,
                        &SyncCoordinator::historyChanged,
                        &SyncCoordinator::targetsChanged, &SyncCoordinator::referenceChanged,
                        &SyncCoordinator::isBusyChanged, &SyncCoordinator::statesChanged}) {
        connect(&coordinator_, signal, this, &MenuSource::changed);
    }
}

std::optional<SyncHistoryEntry> CoordinatorMenuSource::lastChange() const {
    const SyncHistoryEntry* entry = coordinator_.lastChange();
    // With no last change the result is nullopt. Otherwise the entry is returned by value, so
    // callers hold no pointer into the coordinator.
    if (entry == nullptr) return std::nullopt;
    return *entry;
}

}  // namespace quendral
