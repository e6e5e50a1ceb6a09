#pragma once

#include <string>
#include <variant>

#include "core/planning/sync_summary.h"
#include "core/running/confirmation_request.h"

namespace quendral {

// How a run of one target ended.
struct SyncOutcome {
    struct Applied {
        SyncSummary summary;  // what was written
        friend bool operator==(const Applied&, const Applied&) = default;
    };
    // Nothing written; the run waits for the user.
    struct NeedsConfirmation {
        ConfirmationRequest request;
        friend bool operator==(const NeedsConfirmation&, const NeedsConfirmation&) = default;
    };
    // Another computer writes the target; nothing of the plan written.
    struct Standby {
        std::string writer;  // that computer's name
        friend bool operator==(const Standby&, const Standby&) = default;
    };
    // The plan was empty.
    struct UpToDate {
        friend bool operator==(const UpToDate&, const UpToDate&) = default;
    };

    std::variant<Applied, NeedsConfirmation, Standby, UpToDate> value;

    static SyncOutcome applied(SyncSummary summary) { return {Applied{summary}}; }
    static SyncOutcome needsConfirmation(ConfirmationRequest request) {
        return {NeedsConfirmation{std::move(request)}};
    }
    static SyncOutcome standby(std::string writer) { return {Standby{std::move(writer)}}; }
    static SyncOutcome upToDate() { return {UpToDate{}}; }

    template <typename T> const T* as() const { return std::get_if<T>(&value); }

    friend bool operator==(const SyncOutcome&, const SyncOutcome&) = default;
};

// What a run returns.
struct SyncResult {
    SyncOutcome outcome;
    // Reference bookmarks left out: no canonical form, or refused before.
    int unsyncableBookmarks = 0;
    // Entries the browser's replies listed as skipped over the run, repeats counted.
    int keptForNewContent = 0;
    int chromeOnlyCopies = 0;  // the plan's count of browser-only copies

    friend bool operator==(const SyncResult&, const SyncResult&) = default;
};

}  // namespace quendral
