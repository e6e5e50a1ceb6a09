#pragma once

#include <optional>
#include <string_view>

#include "core/model/sync_state.h"
#include "core/planning/sync_summary.h"

namespace quendral {

// Why a run waits for the user, with the counts the confirmation view shows.
struct ConfirmationRequest {
    enum class Reason {
        firstSync,             // no stored state or folders, or state inherited from a renewed identity
        targetFoldersChanged,  // another bar or Other id, or moved between local and account storage
        chromeContentChanged,  // most remembered links were lost
        largeRemoval,          // more removals than the safety limits allow
        largeChange,           // more renames, readdresses or moves than the limits allow
        twoWayStart,           // the first push of a two-way target into the reference
    };

    Reason reason = Reason::firstSync;
    SyncSummary summary;
    int linkedExisting = 0;  // links to items already in the target
    int chromeOnlyBookmarks = 0;
    TargetFolders targets;  // as found in this run
    int chromeOnlyRemoved = 0;
    int movedFromOtherFolders = 0;
    int chromeOnlyCopies = 0;
    bool towardReference = false;  // asked by the push toward the reference

    bool syncsWithAccount() const { return targets.syncsWithAccount; }

    friend bool operator==(const ConfirmationRequest&, const ConfirmationRequest&) = default;

    // The case's name ("firstSync", ...), as the history stores it.
    static const char* reasonName(Reason reason);
    static std::optional<Reason> reasonNamed(std::string_view name);
};

}  // namespace quendral
