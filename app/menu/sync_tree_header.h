#pragma once

#include <optional>

#include <QWidget>

#include "platform/browser_app.h"

class QHBoxLayout;

namespace quendral {

namespace ui {
class BrowserIconSource;
class BrowserIcon;
class SymbolView;
class WrappingLabel;
}  // namespace ui

// The first line of a sync tree row: the browser's icon (a question mark
// without a browser), the title over the detail, and a trailing element at
// the right end. Title and detail are data, shown as plain text that wraps.
class SyncTreeHeader : public QWidget {
    Q_OBJECT

public:
    SyncTreeHeader(const ui::BrowserIconSource& icons, std::optional<BrowserApp> app, int iconSize,
                   const QString& title, const QString& detail, QWidget* trailing = nullptr,
                   QWidget* parent = nullptr);

    void setApp(const std::optional<BrowserApp>& app);
    void setTitle(const QString& title);
    void setDetail(const QString& detail);

    ui::WrappingLabel& title() { return *title_; }
    ui::WrappingLabel& detail() { return *detail_; }
    // The square holding the icon, exactly iconSize by iconSize.
    QWidget& iconFrame() { return *iconFrame_; }
    QWidget* trailing() const { return trailing_; }

private:
    const ui::BrowserIconSource& icons_;
    int iconSize_;
    std::optional<BrowserApp> app_;
    QWidget* iconFrame_;
    ui::BrowserIcon* icon_ = nullptr;
    ui::SymbolView* questionMark_ = nullptr;
    ui::WrappingLabel* title_;
    ui::WrappingLabel* detail_;
    QWidget* trailing_;

    void showIcon();
};

}  // namespace quendral
