#pragma once

#include <utility>
#include <variant>

#include "core/planning/sync_summary.h"
#include "core/running/confirmation_request.h"

namespace quendral {

// How the push of one two-way target's own changes into the reference ended.
struct TowardReferenceOutcome {
    // The reference was written.
    struct Applied {
        SyncSummary summary;  // what was done
        friend bool operator==(const Applied&, const Applied&) = default;
    };
    // Nothing written or saved; the push waits for the user.
    struct NeedsConfirmation {
        ConfirmationRequest request;
        friend bool operator==(const NeedsConfirmation&, const NeedsConfirmation&) = default;
    };
    // The reference already equals the merge; only the target's links were saved.
    struct Unchanged {
        friend bool operator==(const Unchanged&, const Unchanged&) = default;
    };
    // The push cannot run before the target's own sync; nothing written or saved.
    struct WaitsForSync {
        friend bool operator==(const WaitsForSync&, const WaitsForSync&) = default;
    };
    // The reference keeps its bar or Other bookmarks in more than one root
    // with content, so it cannot be written.
    struct ReferenceHasTwoCopies {
        friend bool operator==(const ReferenceHasTwoCopies&, const ReferenceHasTwoCopies&) = default;
    };

    std::variant<Applied, NeedsConfirmation, Unchanged, WaitsForSync, ReferenceHasTwoCopies> value;

    static TowardReferenceOutcome applied(SyncSummary summary) { return {Applied{summary}}; }
    static TowardReferenceOutcome needsConfirmation(ConfirmationRequest request) {
        return {NeedsConfirmation{std::move(request)}};
    }
    static TowardReferenceOutcome unchanged() { return {Unchanged{}}; }
    static TowardReferenceOutcome waitsForSync() { return {WaitsForSync{}}; }
    static TowardReferenceOutcome referenceHasTwoCopies() { return {ReferenceHasTwoCopies{}}; }

    template <typename T> const T* as() const { return std::get_if<T>(&value); }

    friend bool operator==(const TowardReferenceOutcome&, const TowardReferenceOutcome&) = default;
};

}  // namespace quendral
