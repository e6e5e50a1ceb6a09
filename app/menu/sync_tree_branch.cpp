/*
 * Maps raw integers to sync tree branches, gives each branch the look it is drawn with, and picks
 * the strongest branch among the rows from a given position on. Each call to lookOf builds the
 * look anew from colour roles and opacities, so a palette change shows at the next paint.
 */
#include "app/menu/sync_tree_branch.h"

#include <algorithm>

namespace quendral {

std::optional<SyncTreeBranch> syncTreeBranch(int rawValue) {
    // For example, 4 gives candidate, while -1 and 5 give nothing.
    if (rawValue < 0 || rawValue > 4) return std::nullopt;
    return static_cast<SyncTreeBranch>(rawValue);
}

BranchLook lookOf(SyncTreeBranch branch) {
    using ui::ColorRole;
    const ui::Tint accentFill{ColorRole::accent, 0.08};
    const ui::Tint accentBorder{ColorRole::accent, 0.6};
    const ui::Tint quietFill{ColorRole::secondary, 0.06};
    switch (branch) {
        case SyncTreeBranch::flowing:
            return {{ColorRole::accent, 1.0}, 2.5, {}, true, accentFill, accentBorder};
        case SyncTreeBranch::twoWay:
            // Only the connector tells a two-way row from a flowing one.
            return {{ColorRole::twoWay, 1.0}, 2.5, {}, true, accentFill, accentBorder};
        case SyncTreeBranch::attention:
            return {{ColorRole::orange, 1.0}, 2.5, {}, true, {ColorRole::orange, 0.08}, {ColorRole::orange, 0.6}};
        case SyncTreeBranch::idle:
            return {{ColorRole::secondary, 0.6}, 2.5, {}, true, quietFill, {ColorRole::secondary, 0.35}};
        case SyncTreeBranch::candidate:
            // Candidate rows get a thin connector dashed 4 on and 5 off, no arrowhead, and a clear
            // border, so only the quiet fill marks the card.
            return {{ColorRole::secondary, 0.4}, 1.2, {4, 5}, false, quietFill, {ColorRole::clear, 1.0}};
    }
    // Reached only for a value outside the named branches, which gets a default look.
    return {};
}

std::optional<SyncTreeBranch> strongest(const std::vector<SyncTreeBranch>& branches, std::size_t from) {
    if (from >= branches.size()) return std::nullopt;
    // The enum's order is its strength, so the smallest value wins; for example, {idle, attention,
    // flowing} from 1 gives flowing.
    return *std::min_element(branches.begin() + static_cast<std::ptrdiff_t>(from), branches.end());
}

}  // namespace quendral
