#include "app/coordination/sync_coordinator.h"

#include <cctype>

#include "app/bridge/extension_profile_client.h"
#include "app/coordination/awaitables.h"
#include "app/coordination/localized.h"
#include "core/running/sync_run_error.h"

namespace quendral {
namespace {

// What stopped a restore. A sync's "the next sync continues" is not said:
// syncing is paused.
std::string stoppedBy(std::exception_ptr cause) {
    try {
        std::rethrow_exception(cause);
    } catch (const SyncRunError& error) {
        if (error.kind == SyncRunError::Kind::applyFailed) {
            return localized("The browser stopped a change: %@", error.text);
        }
    } catch (...) {
    }
    return SyncCoordinator::errorMessage(cause);
}

// A sentence of its own made the rest of another: its first word in lower
// case (not an initialism such as "URL") and without its final period.
std::string asClause(std::string sentence) {
    if (sentence.size() >= 2 && std::isupper(static_cast<unsigned char>(sentence[0])) &&
        std::islower(static_cast<unsigned char>(sentence[1]))) {
        sentence[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(sentence[0])));
    }
    if (sentence.ends_with('.')) sentence.pop_back();
    return sentence;
}

std::string restoreErrorText(SyncCoordinator::RestoreError::Kind kind, std::exception_ptr cause) {
    switch (kind) {
    case SyncCoordinator::RestoreError::Kind::notConnected:
        return localized("The profile isn't connected: open its browser with that profile");
    case SyncCoordinator::RestoreError::Kind::busy: return localized("A sync is under way: try again in a moment.");
    case SyncCoordinator::RestoreError::Kind::unfinished:
        return localized("The restore did not finish: %@. Syncing is paused until you resume it from the menu.",
                         asClause(stoppedBy(std::move(cause))));
    }
    return {};
}

}  // namespace

SyncCoordinator::RestoreError::RestoreError(Kind kind)
    : std::runtime_error(restoreErrorText(kind, nullptr)), kind(kind) {}

SyncCoordinator::RestoreError::RestoreError(std::exception_ptr cause)
    : std::runtime_error(restoreErrorText(Kind::unfinished, std::move(cause))), kind(Kind::unfinished) {}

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
    // Stored before the runner sends anything, and kept unless it succeeds
    // or fails before writing: a crash or a quit during the batches leaves
    // syncing paused at the next start.
    std::optional<std::string> unfinishedBefore = unfinishedRestore_;
    restoringProfile_ = profileID;
    setUnfinishedRestore(profileID);

    // Written on the worker, read here once the worker's answer is posted back.
    auto beganWriting = std::make_shared<bool>(false);
    async::OnWorker restoring(services_.pool, services_.main,
                              [runner = runnerOperations(makeRunner()), profileID, backup = std::move(backup),
                               client = ExtensionProfileClient(hub(), profile.connection), date = now(),
                               beganWriting]() mutable {
                                  return runner->restore(profileID, backup, client, date, beganWriting.get());
                              });
    SyncSummary summary;
    std::exception_ptr failure;
    try {
        summary = co_await restoring;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self.isNull()) {
        restoringProfile_.reset();
        // The earlier mark kept syncing paused; a resume meanwhile ended both.
        if (!pausedUntil_) unfinishedBefore.reset();
    }
    if (failure) {
        // A half-restored profile must not spread to the other profiles at
        // the next sync: syncing waits until the user has looked at it.
        if (!self.isNull()) {
            if (*beganWriting) {
                pause(std::nullopt);
            } else {
                setUnfinishedRestore(unfinishedBefore);
            }
            endRestore();
        }
        if (*beganWriting) throw RestoreError(failure);
        std::rethrow_exception(failure);
    }
    if (self.isNull()) co_return summary;
    record(SyncHistoryEntry(now(), profileID, SyncHistoryEntry::Kind::restored, summary, formatDate(item.date)));
    // Another profile's restore may still be unfinished.
    setUnfinishedRestore(unfinishedBefore == profileID ? std::nullopt : unfinishedBefore);
    // The restored bookmarks stay as they are until the user resumes.
    pause(std::nullopt);
    endRestore();
    co_return summary;
}

void SyncCoordinator::deleteSnapshot(const BackupItem& item) {
    backupStore().deleteSnapshot(item.url);
}

}  // namespace quendral
