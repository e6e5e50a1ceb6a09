#include "app/shell/menu_bar_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace quendral {
namespace {

QPixmap ribbon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QPainterPath path;
    path.moveTo(0.25 * s, 0.12 * s);
    path.lineTo(0.75 * s, 0.12 * s);
    path.lineTo(0.75 * s, 0.88 * s);
    path.lineTo(0.5 * s, 0.68 * s);
    path.lineTo(0.25 * s, 0.88 * s);
    path.closeSubpath();
    // Light on the dark panels most trays sit on, with a dark edge for light ones.
    painter.setPen(QPen(QColor(40, 40, 40), std::max(1.0, s / 16)));
    painter.setBrush(QColor(235, 235, 235));
    painter.drawPath(path);
    return pixmap;
}

}  // namespace

QIcon menuBarIcon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) icon.addPixmap(ribbon(size));
    return icon;
}

}  // namespace quendral
