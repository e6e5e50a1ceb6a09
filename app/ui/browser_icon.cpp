/*
 * Produces browser icons. The desktop entry's Icon value is loaded as an absolute file or a theme
 * name and scaled into a square; when that fails, a rounded tile is drawn with the name's initial
 * in a colour picked from the name. BrowserIcon widgets ask their source once per browser and
 * pixel ratio and paint the result centred.
 */
#include "app/ui/browser_icon.h"

#include <array>

#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>

#include "app/ui/texts.h"

namespace quendral::ui {
namespace {

QPixmap themedIcon(const QString& name, int size, qreal devicePixelRatio) {
    QIcon icon;
    // An absolute path is loaded only when the file exists; any other name is looked up in the
    // icon theme.
    if (QFileInfo(name).isAbsolute()) {
        if (QFileInfo(name).isFile()) icon = QIcon(name);
    } else {
        icon = QIcon::fromTheme(name);
    }
    if (icon.isNull()) return {};
    QPixmap found = icon.pixmap(QSize(size, size), devicePixelRatio);
    if (found.isNull()) return {};
    // Scaled to fill the square, whatever size the theme had.
    QSize pixels = QSize(size, size) * devicePixelRatio;
    QPixmap scaled = found.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(devicePixelRatio);
    return scaled;
}

}  // namespace

std::optional<QString> desktopIconName(const BrowserApp& app, const InstalledBrowsers& browsers) {
    std::optional<DesktopEntryFile> entry = browsers.desktopEntry(app);
    if (!entry) return std::nullopt;
    std::optional<std::string> icon = entry->value("Icon");
    // An empty Icon value counts as none, so the tile is drawn instead.
    if (!icon || icon->empty()) return std::nullopt;
    return QString::fromStdString(*icon);
}

QPixmap letterTile(const QString& name, int size, qreal devicePixelRatio) {
    static constexpr std::array<QRgb, 8> colours{0xff2f6fdf, 0xffe0553a, 0xff2e9d5b, 0xff8a4fd8,
                                                 0xffd48a1c, 0xff1f9aa8, 0xffc2407a, 0xff5b6b7f};
    // A hash of our own, so a name keeps its colour from run to run.
    std::uint32_t hash = 2166136261u;
    // Each character is XORed in and then multiplied; the hash modulo 8 picks one of the eight
    // colours.
    for (QChar character : name) hash = (hash ^ character.unicode()) * 16777619u;
    QColor colour = QColor::fromRgba(colours[hash % colours.size()]);

    QPixmap tile(QSize(size, size) * devicePixelRatio);
    tile.setDevicePixelRatio(devicePixelRatio);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the antialiased edge stays inside the tile.
    QRectF square(0.5, 0.5, size - 1.0, size - 1.0);
    QPainterPath shape;
    // The corner radius is 22% of the side and the letter 56% (at least one pixel); for 32 that is
    // 7.04 and 17.
    shape.addRoundedRect(square, size * 0.22, size * 0.22);
    painter.fillPath(shape, colour);
    // A blank or whitespace-only name shows "?".
    QString initial = name.trimmed().isEmpty() ? QStringLiteral("?") : name.trimmed().left(1).toUpper();
    QFont font = painter.font();
    font.setPixelSize(std::max(1, static_cast<int>(size * 0.56)));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(square, Qt::AlignCenter, initial);
    return tile;
}

QPixmap DesktopBrowserIcons::icon(const BrowserApp& app, int size, qreal devicePixelRatio) const {
    if (std::optional<QString> name = desktopIconName(app, browsers_)) {
        QPixmap themed = themedIcon(*name, size, devicePixelRatio);
        if (!themed.isNull()) return themed;
    }
    return letterTile(verbatim(app.name), size, devicePixelRatio);
}

QPixmap LetterTileIcons::icon(const BrowserApp& app, int size, qreal devicePixelRatio) const {
    return letterTile(verbatim(app.name), size, devicePixelRatio);
}

BrowserIcon::BrowserIcon(const BrowserIconSource& source, BrowserApp app, int side, QWidget* parent)
    : QWidget(parent), source_(source), app_(std::move(app)), side_(side) {
    setFixedSize(side, side);
}

void BrowserIcon::setApp(const BrowserApp& app) {
    // An equal app keeps the cached pixmap; a different one clears it, so the next paint asks the
    // source again.
    if (app == app_) return;
    app_ = app;
    cached_ = {};
    update();
}

QSize BrowserIcon::sizeHint() const {
    return {side_, side_};
}

void BrowserIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Reloads when nothing is cached yet or the widget now has another device pixel ratio, such as
    // after moving to a different screen.
    if (cached_.isNull() || cachedRatio_ != devicePixelRatioF()) {
        cachedRatio_ = devicePixelRatioF();
        cached_ = source_.icon(app_, side_, cachedRatio_);
    }
    const QPixmap& pixmap = cached_;
    QRectF target(0, 0, side_, side_);
    // The pixmap can be narrower than the square, so it is fitted and centred; for example, a 32
    // by 16 icon in a 32 square sits 8 pixels down.
    QSizeF shown = pixmap.deviceIndependentSize().scaled(target.size(), Qt::KeepAspectRatio);
    target = QRectF(QPointF((side_ - shown.width()) / 2, (side_ - shown.height()) / 2), shown);
    painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}

}  // namespace quendral::ui
