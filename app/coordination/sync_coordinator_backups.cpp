#include "app/coordination/sync_coordinator.h"

#include "app/bridge/extension_profile_client.h"
#include "app/coordination/awaitables.h"
#include "app/coordination/localized.h"

namespace quendral {
namespace {

std::string restoreErrorText(SyncCoordinator::RestoreError::Kind kind) {
    switch (kind) {
    case SyncCoordinator::RestoreError::Kind::notConnected:
        return localized("The profile isn't connected: open its browser with that profile");
    case SyncCoordinator::RestoreError::Kind::busy: return localized("A sync is under way: try again in a moment.");
    }
    return {};
}

}  // namespace

SyncCoordinator::RestoreError::RestoreError(Kind kind) : std::runtime_error(restoreErrorText(kind)), kind(kind) {}

BackupStore SyncCoordinator::backupStore() const {
    return BackupStore(services_.supportDirectory / "backups");
}

ChromeHub::Profile SyncCoordinator::connectedForRestore(const std::string& profileID) const {
    const ChromeHub::Profile* profile = hub().profile(profileID);
    if (profile == nullptr) throw RestoreError(RestoreError::Kind::notConnected);
    return *profile;
}

QCoro::Task<> SyncCoordinator::saveSnapshot(std::string profileID, std::string name) {
    QPointer<SyncCoordinator> self(this);
    ChromeHub::Profile profile = connectedForRestore(profileID);
    QCoro::Task<ChromeBookmarks> fetching = fetchTree(profile.connection);
    ChromeBookmarks tree = co_await fetching;
    if (self.isNull()) co_return;

    // A profile that is its own reference needs no copy of it.
    std::optional<SafariBookmarks> referenceCopy;
    if (!(reference_ && reference_->profileID() == profileID)) {
        QCoro::Task<std::optional<LoadedReference>> loading = loadReference();
        std::optional<LoadedReference> loaded = co_await loading;
        if (self.isNull()) co_return;
        if (loaded) referenceCopy = std::move(loaded->bookmarks);
    }
    backupStore().saveSnapshot(tree, referenceCopy, profileID, now(), name);
}

QCoro::Task<SyncSummary> SyncCoordinator::previewRestore(BackupItem item, std::string profileID) {
    QPointer<SyncCoordinator> self(this);
    ChromeHub::Profile profile = connectedForRestore(profileID);
    ChromeBookmarks backup = backupStore().load(item.url);
    std::shared_ptr<RunnerOperations> runner = runnerOperations(makeRunner());
    QCoro::Task<ChromeBookmarks> fetching = fetchTree(profile.connection);
    ChromeBookmarks tree = co_await fetching;
    if (self.isNull()) co_return SyncSummary{};
    async::OnWorker planning(services_.pool, services_.main, [runner, backup = std::move(backup), tree = std::move(tree)] {
        return runner->restorePlan(backup, tree).summary;
    });
    SyncSummary summary = co_await planning;
    co_return summary;
}

QCoro::Task<SyncSummary> SyncCoordinator::restore(BackupItem item, std::string profileID) {
    QPointer<SyncCoordinator> self(this);
    ChromeHub::Profile profile = connectedForRestore(profileID);
    ChromeBookmarks backup = backupStore().load(item.url);
    // A run or a cleanup removal writes the sync state too, and the last
    // whole-state save would undo the other's. Checked and claimed with no
    // wait in between.
    if (running_ || restoring_) throw RestoreError(RestoreError::Kind::busy);
    beginRestore();

    async::OnWorker restoring(services_.pool, services_.main,
                              [runner = runnerOperations(makeRunner()), profileID, backup = std::move(backup),
                               client = ExtensionProfileClient(hub(), profile.connection), date = now()]() mutable {
                                  return runner->restore(profileID, backup, client, date);
                              });
    SyncSummary summary;
    try {
        summary = co_await restoring;
    } catch (...) {
        if (!self.isNull()) endRestore();
        throw;
    }
    if (self.isNull()) co_return summary;
    record(SyncHistoryEntry(now(), profileID, SyncHistoryEntry::Kind::restored, summary, formatDate(item.date)));
    // The restored bookmarks stay as they are until the user resumes.
    pause(std::nullopt);
    endRestore();
    co_return summary;
}

void SyncCoordinator::deleteSnapshot(const BackupItem& item) {
    backupStore().deleteSnapshot(item.url);
}

}  // namespace quendral
