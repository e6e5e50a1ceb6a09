#include "core/running/sync_consent.h"

namespace quendral {

SyncConsent SyncConsent::confirming(const ConfirmationRequest& request, bool removingCopies) {
    using Reason = ConfirmationRequest::Reason;
    SyncConsent consent;
    // Agreeing to many removals or changes is no agreement to new folders,
    // and a push toward the reference never starts a target's folders.
    bool carriesFolders = !request.towardReference && request.reason != Reason::largeRemoval &&
                          request.reason != Reason::largeChange;
    if (carriesFolders) consent.start = request.targets;
    // The copies become removals of the next plan.
    consent.removalsUpTo = request.summary.removed + (removingCopies ? request.chromeOnlyCopies : 0);
    consent.changesUpTo = request.summary.updated + request.summary.moved;
    consent.removeCopies = removingCopies;
    consent.takeOver = false;
    consent.towardReference = request.towardReference;
    return consent;
}

}  // namespace quendral
