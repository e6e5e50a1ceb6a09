#pragma once

#include <QPalette>
#include <QRectF>

#include "app/ui/color.h"

class QPainter;

namespace quendral::ui {

// How a rounded rectangle behind a card or a panel looks: its fill, and its
// border drawn inside the edge.
struct RoundedLook {
    qreal radius = 10;
    Tint fill{ColorRole::clear, 1.0};
    Tint border{ColorRole::clear, 1.0};
    qreal borderWidth = 0;
    friend bool operator==(const RoundedLook&, const RoundedLook&) = default;
};

void paintRounded(QPainter& painter, const QRectF& shape, const RoundedLook& look, const QPalette& palette);

}  // namespace quendral::ui
