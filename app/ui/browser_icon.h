#pragma once

#include <optional>

#include <QPixmap>
#include <QString>
#include <QWidget>

#include "platform/browser_app.h"
#include "platform/installed_browsers.h"

namespace quendral::ui {

// Where the views get a browser's icon from.
class BrowserIconSource {
public:
    virtual ~BrowserIconSource() = default;
    // The icon filling a square of `size` logical pixels.
    virtual QPixmap icon(const BrowserApp& app, int size, qreal devicePixelRatio) const = 0;
};

// The icon its desktop entry names (a theme icon or a file), else a tile
// with the browser's initial.
class DesktopBrowserIcons final : public BrowserIconSource {
public:
    // `browsers` must outlive the source.
    explicit DesktopBrowserIcons(const InstalledBrowsers& browsers) : browsers_(browsers) {}
    QPixmap icon(const BrowserApp& app, int size, qreal devicePixelRatio) const override;

private:
    const InstalledBrowsers& browsers_;
};

// Always the tile: the same picture on every machine (tests, screenshots).
class LetterTileIcons final : public BrowserIconSource {
public:
    QPixmap icon(const BrowserApp& app, int size, qreal devicePixelRatio) const override;
};

// The "Icon" value of the desktop entry the browser is started through;
// nothing for Safari or a browser that is not installed.
std::optional<QString> desktopIconName(const BrowserApp& app, const InstalledBrowsers& browsers);

// A rounded tile in a colour picked by the name, with its first letter.
QPixmap letterTile(const QString& name, int size, qreal devicePixelRatio);

// A browser's icon at `side` by `side` logical pixels.
class BrowserIcon : public QWidget {
    Q_OBJECT

public:
    BrowserIcon(const BrowserIconSource& source, BrowserApp app, int side, QWidget* parent = nullptr);

    const BrowserApp& app() const { return app_; }
    void setApp(const BrowserApp& app);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const BrowserIconSource& source_;
    BrowserApp app_;
    int side_;
    // The icon is looked up once per browser and pixel ratio.
    QPixmap cached_;
    qreal cachedRatio_ = 0;
};

}  // namespace quendral::ui
