#include "app/ui/rounded_look.h"

#include <QPainter>
#include <QPainterPath>

namespace quendral::ui {

// Fills a rounded rectangle and, when the border width is positive, strokes a border inset by half
// its width so that it lies inside the shape.
void paintRounded(QPainter& painter, const QRectF& shape, const RoundedLook& look, const QPalette& palette) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath fill;
    fill.addRoundedRect(shape, look.radius, look.radius);
    painter.fillPath(fill, resolve(look.fill, palette));
    if (look.borderWidth <= 0) return;
    // The border lies inside the shape.
    const qreal half = look.borderWidth / 2;
    QPainterPath border;
    // The radius shrinks by the same half, so the border follows the fill's corners; radius 10 and
    // width 2 stroke at radius 9.
    border.addRoundedRect(shape.adjusted(half, half, -half, -half), look.radius - half, look.radius - half);
    QPen pen(resolve(look.border, palette), look.borderWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter.strokePath(border, pen);
}

}  // namespace quendral::ui
