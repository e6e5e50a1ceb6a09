#pragma once

#include <optional>
#include <vector>

#include "app/ui/color.h"

namespace quendral {

// How a row of the sync tree is connected to the reference. Ordered by
// strength: the smaller of two branches is the stronger one.
enum class SyncTreeBranch {
    flowing = 0,    // the row follows the reference and all is well
    twoWay = 1,     // as flowing, and the row's own changes reach the reference
    attention = 2,  // the row, or the reference, needs the user
    idle = 3,       // nothing flows now: paused, not connected, standing by
    candidate = 4,  // a profile or browser that could follow but does not
};

// The branch whose raw value this is; nothing outside 0 to 4.
std::optional<SyncTreeBranch> syncTreeBranch(int rawValue);
inline int rawValue(SyncTreeBranch branch) { return static_cast<int>(branch); }

// How a branch is drawn: its connector lines and the card behind its row.
struct BranchLook {
    ui::Tint line;
    double lineWidth = 2.5;
    std::vector<double> dash;  // on and off lengths in points; empty: solid
    bool arrowhead = true;
    ui::Tint cardFill;
    ui::Tint cardBorder;

    friend bool operator==(const BranchLook&, const BranchLook&) = default;
};

BranchLook lookOf(SyncTreeBranch branch);

// The strongest (smallest) branch of branches[from..], or nothing when that
// range is empty.
std::optional<SyncTreeBranch> strongest(const std::vector<SyncTreeBranch>& branches, std::size_t from);

}  // namespace quendral
