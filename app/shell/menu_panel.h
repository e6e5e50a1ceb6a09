#pragma once

#include <optional>

#include <QRect>
#include <QWidget>

namespace quendral {

// The window the tray icon opens: the menu's content in a borderless panel
// beside the icon that hides when it loses focus, or, where there is no
// tray, in an ordinary window. Main thread only.
class MenuPanel : public QWidget {
    Q_OBJECT

public:
    // Takes `content`.
    explicit MenuPanel(QWidget* content);

    // Shows the panel beside the icon (at the pointer when the tray does not
    // say where its icon is).
    void showBeside(const QRect& icon);
    // As showBeside, but hides the panel when it is showing.
    void toggleBeside(const QRect& icon);
    // Shows it as an ordinary window, raised (and restored when minimised).
    void showAsWindow();
    // As an ordinary window, minimised: neither raised nor given the keyboard.
    void showAsWindowMinimized();
    // False once it shows as an ordinary window: only a panel steps aside
    // for other windows.
    bool isPanel() const { return asPanel_; }

    // Where a panel of `size` goes beside an icon at `icon` on a screen whose
    // free area is `available`: centred under the icon, or over it when it
    // does not fit below, and always inside the free area.
    static QPoint position(const QRect& icon, const QSize& size, const QRect& available);

protected:
    bool event(QEvent* event) override;

private:
    void showAt(const QRect& icon);
    void becomeWindow();
    // While minimised, content that grows leaves the window's size alone
    // (it fits the content again once restored).
    void holdSizeWhileMinimized(bool minimized);
    bool asPanel_ = true;
};

}  // namespace quendral
