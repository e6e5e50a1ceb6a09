/*
 * Removes a chosen list of duplicate bookmarks from the reference profile, then has the targets
 * follow. It refuses to start unless the list was made for the current reference, that profile is
 * connected, and neither a run nor a restore is under way. It then claims the state with
 * beginRestore, fetches the tree, backs it up and sends the removals in batches. The ids whose
 * removal ran are written to the history and approved through a runner, together with the mobile
 * folder when it was emptied. Any failure is held until endRestore and the sync request have
 * happened, and is rethrown after that.
 */
#include "app/coordination/sync_coordinator.h"

#include <algorithm>

#include "app/coordination/awaitables.h"
#include "app/coordination/localized.h"
#include "core/bridge/app_to_extension.h"
#include "core/bridge/batch_limits.h"
#include "core/cleanup/bookmark_cleanup.h"
#include "core/running/sync_run_error.h"
#include "core/support/day_calendar.h"
#include "core/support/uuid.h"

namespace quendral {
namespace {

// Each batch may wait up to 300 seconds for the extension's reply.
constexpr std::chrono::seconds applyTimeout{300};

std::string cleanupErrorText(SyncCoordinator::CleanupError::Kind kind) {
    using Kind = SyncCoordinator::CleanupError::Kind;
    switch (kind) {
    case Kind::referenceNotWritable:
        return localized("Quendral can't write to Safari's bookmarks yet: remove them in Safari.");
    case Kind::referenceChanged:
        return localized("The reference changed since the list was made: find the duplicates again.");
    case Kind::notConnected:
        return localized("The reference profile isn't connected: open its browser with that profile.");
    case Kind::busy: return localized("A sync is under way: try again in a moment.");
    }
    return {};
}

// The ids of the removals among the operations that ran, counted from the
// first of the batch.
void addRemoved(std::set<std::string, CanonicalLess>& removed, const std::vector<ChromeOperation>& batch,
                int completed) {
    // Clamps the reported count to the batch: with 5 operations, completed 3 reads the first 3, -1
    // reads none and 9 reads all 5.
    std::size_t ran = std::min<std::size_t>(batch.size(), static_cast<std::size_t>(std::max(completed, 0)));
    for (std::size_t i = 0; i < ran; ++i) {
        // Only Remove operations add ids; any other kind in the batch is skipped.
        if (const auto* remove = batch[i].as<ChromeOperation::Remove>()) removed.insert(remove->id);
    }
}

// Whether every bookmark of the mobile roots went: the mobile folder then
// goes in the targets too.
bool mobileEmptied(const ChromeBookmarks& tree, const std::set<std::string, CanonicalLess>& removed) {
    // This holds vacuously when the tree has no mobile root or that root has no children. The
    // caller uses it only when a mobile folder id was found.
    for (const ChromeBookmarks::Root& root : tree.roots) {
        if (root.folderType != ChromeFolderTypes::rawValue(ChromeFolderType::mobile)) continue;
        for (const BookmarkNode& child : root.folder.children) {
            if (!removed.contains(child.id)) return false;
        }
    }
    return true;
}

}  // namespace

SyncCoordinator::CleanupError::CleanupError(Kind kind) : std::runtime_error(cleanupErrorText(kind)), kind(kind) {}

QCoro::Task<int> SyncCoordinator::removeCleanupItems(TextMap<std::string> chosen, SyncReference listReference) {
    QPointer<SyncCoordinator> self(this);
    std::optional<std::string> profileID = listReference.profileID();
    // Every check here throws before beginRestore, so a refused cleanup leaves nothing claimed.
    if (!profileID) throw CleanupError(CleanupError::Kind::referenceNotWritable);
    if (!reference_ || reference_->rawValue() != listReference.rawValue()) {
        throw CleanupError(CleanupError::Kind::referenceChanged);
    }
    const ChromeHub::Profile* profile = hub().profile(*profileID);
    if (profile == nullptr) throw CleanupError(CleanupError::Kind::notConnected);
    // Checked and claimed with no wait in between: one writer of the state at a time.
    if (running_ || restoring_) throw CleanupError(CleanupError::Kind::busy);
    ChromeHub::ConnectionID connection = profile->connection;
    // From here on, every path that keeps the coordinator alive must reach endRestore. That is why
    // errors below are caught rather than leaving the function.
    beginRestore();

    std::set<std::string, CanonicalLess> removed;
    std::optional<std::string> approvedMobile;
    std::exception_ptr failure;
    try {
        QCoro::Task<ChromeBookmarks> fetching = fetchTree(connection);
        ChromeBookmarks tree = co_await fetching;
        if (self.isNull()) co_return 0;
        // The removals are worked out against the tree just fetched, not the one the list was made
        // from.
        std::vector<ChromeOperation> operations = BookmarkCleanup::removals(chosen, tree);
        if (!operations.empty()) {
            // The backup is saved before any batch is sent, and only when there is something to
            // remove.
            backupStore().save(tree, std::nullopt, *profileID, now(), BackupRetention::standard(),
                               DayCalendar::current());
        }
        std::vector<std::vector<ChromeOperation>> batches =
            ChromeOperations::batches(operations, BatchLimits::standard);
        for (const std::vector<ChromeOperation>& batch : batches) {
            async::HubRequest request(hub(), AppToExtension::Apply{makeUUID(), batch, {}}, connection, applyTimeout);
            RequestResult result = co_await request;
            if (self.isNull()) co_return 0;
            ApplyResult applied =
                ExtensionMessage::expect(std::move(result).get(), ExtensionMessage::Kind::applied).applyResult();
            // Counted before the failure check, so removals that ran ahead of a failing one are
            // still recorded and approved.
            addRemoved(removed, batch, applied.completed);
            if (applied.failure) throw SyncRunError::applyFailed(*applied.failure);
            // Fewer operations than sent is no failure: the rest were gone already.
        }
        std::optional<std::string> mobile = SafariBookmarks::mobileFolderID(tree);
        if (mobile && mobileEmptied(tree, removed)) approvedMobile = mobile;
    } catch (...) {
        // Held rather than thrown, so that the state is released, the history written and a sync
        // asked for first.
        failure = std::current_exception();
    }
    if (self.isNull()) co_return 0;

    endRestore();
    if (!removed.empty()) {
        record(SyncHistoryEntry(now(), *profileID, SyncHistoryEntry::Kind::applied,
                                SyncSummary{0, 0, 0, static_cast<int>(removed.size())}, localized("Cleanup")));
        std::set<std::string, CanonicalLess> approved = removed;
        if (approvedMobile) approved.insert(*approvedMobile);
        try {
            // A failed approval is only logged: the removals already happened, so the count is
            // still returned.
            runnerOperations(makeRunner())->approveRemovals(approved, listReference, targets_);
        } catch (const std::exception& error) {
            services_.log.error(std::string("Cleanup approvals: ") + error.what());
        }
    }
    // The targets follow at once, whatever happened.
    requestSync("cleanup");
    if (failure) std::rethrow_exception(failure);
    co_return static_cast<int>(removed.size());
}

}  // namespace quendral
