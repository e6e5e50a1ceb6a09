#pragma once

#include "app/cleanup/cleanup_coordinator.h"

namespace quendral {

// The cleanup's view of the application's sync coordinator: every call goes
// straight to it, and its changes of the reference and of being busy are
// passed on.
class CoordinatorCleanup final : public CleanupCoordinator {
    Q_OBJECT

public:
    // The coordinator must outlive this.
    explicit CoordinatorCleanup(SyncCoordinator& coordinator, QObject* parent = nullptr);

    std::optional<SyncReference> reference() const override { return coordinator_.reference(); }
    bool isBusy() const override { return coordinator_.isBusy(); }
    QCoro::Task<std::optional<LoadedReference>> loadReference() override;
    std::optional<std::string> lastReferenceMobileFolderID() const override {
        return coordinator_.lastReferenceMobileFolderID;
    }
    QCoro::Task<int> removeCleanupItems(TextMap<std::string> chosen, SyncReference listReference) override;

private:
    SyncCoordinator& coordinator_;
};

}  // namespace quendral
