#include "app/shell/application_icon.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace quendral {

QIcon applicationIcon() {
    // Drawn at the sizes task bars and switchers ask for: an icon with sizes
    // of its own reaches the window manager as exactly these pictures.
    QSvgRenderer drawing(QStringLiteral(":/packaging/app.quendral.mac.svg"));
    QIcon icon;
    if (!drawing.isValid()) return icon;
    for (int size : {16, 24, 32, 48, 64, 128}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        drawing.render(&painter);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

}  // namespace quendral
