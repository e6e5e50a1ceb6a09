/*
 * Builds the paths of a sync tree row's connector column and paints them. connectorShapes takes
 * each piece's branch from the branch list. The upper trunk uses what strongest yields from index.
 * The lower trunk uses what strongest yields from index + 1, and is added only when that is
 * present. The elbow and arrowhead use the row's own branch. paintConnector then draws the shapes
 * in order, with colours resolved from the palette.
 */
#include "app/menu/connector_plan.h"

#include <QPainter>
#include <QPalette>

namespace quendral {
namespace {

using namespace ConnectorGeometry;

QPainterPath segment(QPointF from, QPointF to) {
    QPainterPath path;
    path.moveTo(from);
    path.lineTo(to);
    return path;
}

QPainterPath elbow() {
    QPainterPath path;
    path.moveTo(trunkX, elbowTop);
    // The curve runs from (23, 19) to (31, 27), with its control point at the corner (23, 27). The
    // straight part then ends at x = 38, inside the arrowhead, which spans x = 34 to 44.
    path.quadTo(QPointF(trunkX, lineY), QPointF(31, lineY));
    path.lineTo(width - 8, lineY);
    return path;
}

QPainterPath arrowhead() {
    QPainterPath path;
    path.moveTo(width - 2, lineY);
    path.lineTo(width - 12, lineY - 6);
    path.lineTo(width - 12, lineY + 6);
    path.closeSubpath();
    return path;
}

QPen penFor(SyncTreeBranch branch, const QPalette& palette) {
    BranchLook look = lookOf(branch);
    QPen pen(ui::resolve(look.line, palette), look.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    if (!look.dash.empty()) {
        // Qt measures dashes in line widths.
        QList<qreal> pattern;
        // Example: a 4-point dash on a 2-point line enters the pattern as 2.
        for (double length : look.dash) pattern << length / look.lineWidth;
        pen.setDashPattern(pattern);
        pen.setDashOffset(0);
    }
    return pen;
}

}  // namespace

std::vector<ConnectorShape> connectorShapes(const std::vector<SyncTreeBranch>& branches, std::size_t index,
                                            qreal height) {
    using Kind = ConnectorShape::Kind;
    // at() throws std::out_of_range for an index outside branches.
    SyncTreeBranch own = branches.at(index);
    SyncTreeBranch upper = *strongest(branches, index);
    std::optional<SyncTreeBranch> lower = strongest(branches, index + 1);

    std::vector<ConnectorShape> shapes;
    // The lower trunk is pushed first, so the upper trunk and elbow are drawn over it where they
    // meet at (23, 19).
    if (lower) shapes.push_back({Kind::lowerTrunk, *lower, segment({trunkX, elbowTop}, {trunkX, height})});
    shapes.push_back({Kind::upperTrunk, upper, segment({trunkX, 0}, {trunkX, elbowTop})});
    shapes.push_back({Kind::elbow, own, elbow()});
    if (lookOf(own).arrowhead) shapes.push_back({Kind::arrowhead, own, arrowhead()});
    return shapes;
}

void paintConnector(QPainter& painter, const std::vector<ConnectorShape>& shapes, const QPalette& palette) {
    // save and restore keep the antialiasing hint out of the caller's painter state.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const ConnectorShape& shape : shapes) {
        if (shape.kind == ConnectorShape::Kind::arrowhead) {
            QPainterPath filled = shape.path;
            // The arrowhead is filled in the branch's line colour, not stroked, so no pen width is
            // added to its outline.
            filled.setFillRule(Qt::WindingFill);
            painter.fillPath(filled, ui::resolve(lookOf(shape.branch).line, palette));
        } else {
            painter.strokePath(shape.path, penFor(shape.branch, palette));
        }
    }
    painter.restore();
}

}  // namespace quendral
