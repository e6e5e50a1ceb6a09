#pragma once

#include <optional>
#include <string>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "app/coordination/sync_coordinator.h"
#include "core/model/sync_reference.h"
#include "core/model/sync_state.h"

namespace quendral {

// What the cleanup needs of the sync coordinator: reading the reference,
// removing chosen bookmarks from it, and the two fields the Cleanup tab
// watches. The application hands in the coordinator itself
// (CoordinatorCleanup); tests hand in a fake. Main thread only.
class CleanupCoordinator : public QObject {
    Q_OBJECT

public:
    using LoadedReference = SyncCoordinator::LoadedReference;

    using QObject::QObject;

    // The reference the user chose, if any.
    virtual std::optional<SyncReference> reference() const = 0;
    // A sync, a restore or a cleanup removal runs.
    virtual bool isBusy() const = 0;

    // Reads the chosen reference now; nothing when there is none or it cannot
    // be read (the coordinator's reference status says why). Never throws.
    virtual QCoro::Task<std::optional<LoadedReference>> loadReference() = 0;
    // The mobile folder of the reference read last; none for Safari.
    virtual std::optional<std::string> lastReferenceMobileFolderID() const = 0;
    // Removes the chosen bookmarks (id -> the address the user saw) from the
    // reference the list was made from; how many were removed. Throws when
    // it refuses or fails.
    virtual QCoro::Task<int> removeCleanupItems(TextMap<std::string> chosen, SyncReference listReference) = 0;

signals:
    void referenceChanged();
    void isBusyChanged();
};

}  // namespace quendral
