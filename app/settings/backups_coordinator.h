#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "app/coordination/sync_coordinator.h"
#include "core/model/backup_store.h"
#include "core/model/sync_reference.h"
#include "core/planning/sync_summary.h"
#include "core/support/dates.h"

namespace quendral {

// What the Backups tab needs of the sync coordinator and the hub: the
// profiles to offer and their names, whether something runs, the backups
// folder, and the snapshot and restore operations. The application hands in
// the real ones (CoordinatorBackups); tests hand in a fake. Main thread only.
class BackupsCoordinator : public QObject {
    Q_OBJECT

public:
    using BackupItem = SyncCoordinator::BackupItem;

    using QObject::QObject;

    virtual std::optional<SyncReference> reference() const = 0;
    // The target profiles, in the user's order.
    virtual std::vector<std::string> targets() const = 0;
    // A sync, a restore or a cleanup removal runs.
    virtual bool isBusy() const = 0;
    // The profile of a restore that may have stopped halfway; syncing is paused meanwhile.
    virtual std::optional<std::string> unfinishedRestore() const = 0;
    // The profile's name as the hub knows it, connected or remembered.
    virtual std::optional<std::string> profileName(const std::string& profileID) const = 0;
    // The name of the browser the profile is, or was last, connected from.
    virtual std::optional<std::string> browserName(const std::string& profileID) const = 0;
    // The folder every backup operation uses.
    virtual BackupStore backupStore() const = 0;
    virtual Date now() const = 0;

    // What restoring the backup would change in the profile; changes nothing.
    // Throws when the profile is not connected or the backup or the
    // profile's tree cannot be read or planned.
    virtual QCoro::Task<SyncSummary> previewRestore(BackupItem item, std::string profileID) = 0;
    // Makes the profile equal to the backup and pauses syncing; what was done.
    virtual QCoro::Task<SyncSummary> restore(BackupItem item, std::string profileID) = 0;
    // A named copy of the connected profile's bookmarks as they are now.
    virtual QCoro::Task<> saveSnapshot(std::string profileID, std::string name) = 0;
    // Throws BackupError.
    virtual void deleteSnapshot(const BackupItem& item) = 0;

signals:
    // The reference, the targets, being busy, the unfinished restore or a
    // profile's names may have changed.
    void changed();
};

}  // namespace quendral
