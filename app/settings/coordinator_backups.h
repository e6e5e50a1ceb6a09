#pragma once

#include "app/settings/backups_coordinator.h"

namespace quendral {

// The Backups tab's view of the application's sync coordinator and hub:
// every call goes straight to them, and their changes are passed on.
class CoordinatorBackups final : public BackupsCoordinator {
    Q_OBJECT

public:
    // The coordinator (and its hub) must outlive this.
    explicit CoordinatorBackups(SyncCoordinator& coordinator, QObject* parent = nullptr);

    std::optional<SyncReference> reference() const override { return coordinator_.reference(); }
    std::vector<std::string> targets() const override { return coordinator_.targets(); }
    bool isBusy() const override { return coordinator_.isBusy(); }
    std::optional<std::string> unfinishedRestore() const override { return coordinator_.unfinishedRestore(); }
    std::optional<std::string> profileName(const std::string& profileID) const override;
    std::optional<std::string> browserName(const std::string& profileID) const override;
    BackupStore backupStore() const override { return coordinator_.backupStore(); }
    Date now() const override { return coordinator_.now(); }

    QCoro::Task<SyncSummary> previewRestore(BackupItem item, std::string profileID) override;
    QCoro::Task<SyncSummary> restore(BackupItem item, std::string profileID) override;
    QCoro::Task<> saveSnapshot(std::string profileID, std::string name) override;
    void deleteSnapshot(const BackupItem& item) override { coordinator_.deleteSnapshot(item); }

private:
    SyncCoordinator& coordinator_;
};

}  // namespace quendral
