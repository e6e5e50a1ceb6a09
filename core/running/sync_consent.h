#pragma once

#include <optional>

#include "core/model/sync_state.h"
#include "core/running/confirmation_request.h"

namespace quendral {

// What the user allowed for the next run of one target; used once.
struct SyncConsent {
    // The folders the user agreed to start (again) with: a pending first-sync,
    // folder or lost-content reason is waived when they equal the run's.
    std::optional<TargetFolders> start;
    int removalsUpTo = 0;  // removals the user saw and accepted
    int changesUpTo = 0;   // updates plus moves the user accepted
    bool removeCopies = false;
    bool takeOver = false;  // write although another computer's writer marker comes first
    bool towardReference = false;  // answers a request of the push toward the reference

    static const SyncConsent none;

    // The consent of a confirmed request; `removingCopies`: the user also
    // chose to remove the browser-only copies.
    static SyncConsent confirming(const ConfirmationRequest& request, bool removingCopies);

    friend bool operator==(const SyncConsent&, const SyncConsent&) = default;
};

inline const SyncConsent SyncConsent::none{};

}  // namespace quendral
