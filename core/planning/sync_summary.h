#pragma once

#include "core/support/json_fwd.h"

namespace quendral {

// The counts of a plan's operations, or of a run's.
struct SyncSummary {
    int added = 0;    // items created
    int updated = 0;  // existing items whose title or URL changes
    int moved = 0;    // existing items that change place
    int removed = 0;  // removed items, a folder counting itself and everything below it

    bool isEmpty() const { return added == 0 && updated == 0 && moved == 0 && removed == 0; }

    friend bool operator==(const SyncSummary&, const SyncSummary&) = default;

    // All four keys required, each a JSON integer; other keys ignored.
    static SyncSummary fromJson(const json::Value& value);
    // "added", "updated", "moved", "removed", in that order.
    json::Ordered toJson() const;
};

}  // namespace quendral
