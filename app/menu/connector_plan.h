#pragma once

#include <optional>
#include <vector>

#include <QPainterPath>

#include "app/menu/sync_tree_branch.h"

class QPainter;
class QPalette;

namespace quendral {

// The connector column at the leading edge of a sync tree row: a trunk
// coming down at x = 23, an elbow from (23, 19) curving into a line at
// y = 27, and an arrowhead pointing at the row's card.
namespace ConnectorGeometry {
inline constexpr qreal width = 46;
inline constexpr qreal trunkX = 23;
inline constexpr qreal elbowTop = 19;
inline constexpr qreal lineY = 27;
inline constexpr qreal rowInset = 3;  // above and below a row's content
}  // namespace ConnectorGeometry

// One shape of a connector column and the branch whose look it takes.
struct ConnectorShape {
    enum class Kind {
        lowerTrunk,  // from the elbow down, serving the rows below
        upperTrunk,  // from the top to the elbow, serving this row and those below
        elbow,
        arrowhead,  // filled; all the others are stroked
    };
    Kind kind;
    SyncTreeBranch branch;
    QPainterPath path;
};

// The shapes of row `index` of a tree whose rows have `branches` (in display
// order), for a row `height` points tall, in the order they are drawn.
// `index` must be a position of `branches`.
std::vector<ConnectorShape> connectorShapes(const std::vector<SyncTreeBranch>& branches, std::size_t index,
                                            qreal height);

// Draws the shapes in their branches' looks, resolved from `palette`.
void paintConnector(QPainter& painter, const std::vector<ConnectorShape>& shapes, const QPalette& palette);

}  // namespace quendral
