// Whether a run must wait for the user before it writes.

#include "core/running/sync_runner.h"

namespace quendral {

// Returns a request when the run must wait for the user, or nullopt when it may write. Checks run
// in order: a pending reason that the user's start does not cover, then removals, then changes.
// The first check that trips decides the reason.
std::optional<ConfirmationRequest> SyncRunner::confirmationRequest(
    const SyncPlan& plan, std::optional<ConfirmationRequest::Reason> pendingReason, const TargetFolders& current,
    const SyncConsent& consent, const std::set<std::string, CanonicalLess>& approved) const {
    using Reason = ConfirmationRequest::Reason;
    // Every request carries the whole plan's figures. linkedExisting counts the links whose node
    // already existed rather than being created, and towardReference is always false here.
    auto request = [&](Reason reason) {
        ConfirmationRequest made;
        made.reason = reason;
        made.summary = plan.summary;
        for (const auto& [referenceID, ref] : plan.links) {
            if (!ref.isCreated()) ++made.linkedExisting;
        }
        made.chromeOnlyBookmarks = plan.chromeOnlyBookmarks;
        made.targets = current;
        made.chromeOnlyRemoved = plan.chromeOnlyRemoved;
        made.movedFromOtherFolders = plan.movedFromOtherFolders;
        made.chromeOnlyCopies = plan.chromeOnlyCopies;
        made.towardReference = false;
        return made;
    };

    // The user's start covers the reason only for exactly these folders.
    if (pendingReason && (!consent.start || !(*consent.start == current))) return request(*pendingReason);

    const SafetyLimits& limits = planner.limits;
    // Only removals not yet approved are weighed. For example, 12 removed with 9 approved leaves
    // 3, and exceedsRemovals judges those against trustedLinks.
    if (plan.summary.removed > consent.removalsUpTo) {
        int unapproved = 0;
        for (const std::string& id : plan.removedIDs) {
            if (approved.count(id) == 0) ++unapproved;
        }
        if (unapproved > 0 && limits.exceedsRemovals(unapproved, plan.trustedLinks)) {
            return request(Reason::largeRemoval);
        }
    }
    // Updates and moves are counted together against a single consent figure.
    int changes = plan.summary.updated + plan.summary.moved;
    if (changes > consent.changesUpTo && limits.exceedsChanges(changes, plan.trustedLinks)) {
        return request(Reason::largeChange);
    }
    return std::nullopt;
}

}  // namespace quendral
