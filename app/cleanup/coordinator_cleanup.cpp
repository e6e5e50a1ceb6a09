/*
 * Forwards each CleanupCoordinator call to the referenced SyncCoordinator and re-emits that
 * coordinator's reference and busy signals, so cleanup code depends only on the CleanupCoordinator
 * interface.
 */
#include "app/cleanup/coordinator_cleanup.h"

namespace quendral {

CoordinatorCleanup::CoordinatorCleanup(SyncCoordinator& coordinator, QObject* parent)
    : CleanupCoordinator(parent), coordinator_(coordinator) {
    // Signal-to-signal connections re-emit each change at once; Qt drops them when either object
    // is destroyed.
    connect(&coordinator_, &SyncCoordinator::referenceChanged, this, &CleanupCoordinator::referenceChanged);
    connect(&coordinator_, &SyncCoordinator::isBusyChanged, this, &CleanupCoordinator::isBusyChanged);
}

QCoro::Task<std::optional<CleanupCoordinator::LoadedReference>> CoordinatorCleanup::loadReference() {
    return coordinator_.loadReference();
}

QCoro::Task<int> CoordinatorCleanup::removeCleanupItems(TextMap<std::string> chosen, SyncReference listReference) {
    return coordinator_.removeCleanupItems(std::move(chosen), std::move(listReference));
}

}  // namespace quendral
