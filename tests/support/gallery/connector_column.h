#pragma once

#include <memory>
#include <vector>

#include <QWidget>

#include "app/menu/sync_tree_branch.h"
#include "app/ui/browser_icon.h"

namespace quendral::testing {

// The width the sync tree has in the menu window (380 less the padding).
inline constexpr int treeWidth = 352;

// A column of sync tree rows, one per branch, each with a card holding a
// header of sample data, framed by the connector column as the tree frames
// them. Its background is the palette's window colour.
std::unique_ptr<QWidget> connectorColumn(const std::vector<SyncTreeBranch>& branches,
                                         const ui::BrowserIconSource& icons);

}  // namespace quendral::testing
