#include "app/coordination/sync_coordinator.h"

namespace quendral {

QCoro::Task<> SyncCoordinator::run(Consents consents) {
    QPointer<SyncCoordinator> self(this);
    if (targets_.empty()) co_return;
    QCoro::Task<std::optional<LoadedReference>> loading = loadReference();
    std::optional<LoadedReference> loaded = co_await loading;
    if (self.isNull() || !loaded) co_return;
    // The passes over the targets, with these consents, go on from here.
    static_cast<void>(consents);
}

}  // namespace quendral
