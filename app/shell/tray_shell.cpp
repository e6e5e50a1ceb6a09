/*
 * Shows a tray icon with a three-item context menu, or, while the desktop has no tray, the menu as
 * an ordinary window. showIconOrWindow runs at construction and again on each retry tick while no
 * tray is available; the fallback window is shown and logged only once. When a tray is found the
 * timer stops and the icon is made once, then shown.
 */
#include "app/shell/tray_shell.h"

#include "app/shell/menu_bar_icon.h"

namespace quendral {

TrayShell::TrayShell(AppModel& model, ShellWindows& windows, Log& log, Start start)
    : model_(model), windows_(windows), log_(log), start_(start) {
    // An empty rectangle makes the panel open at the pointer.
    menu_.addAction(QStringLiteral("Open Quendral"), this, [this] { windows_.toggleMenuBeside(QRect()); });
    // As the menu window's "Settings…": counted as an opening, so the
    // Browsers tab starts afresh.
    menu_.addAction(QStringLiteral("Settings…"), this, [this] {
        model_.prepareSettings(std::nullopt);
        windows_.showSettings();
    });
    menu_.addSeparator();
    menu_.addAction(QStringLiteral("Quit Quendral"), this, [this] { model_.quit(); });
    retry_.setInterval(trayRetryInterval);
    connect(&retry_, &QTimer::timeout, this, [this] { showIconOrWindow(); });
    showIconOrWindow();
}

TrayShell::~TrayShell() = default;

void TrayShell::showIconOrWindow() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        if (!toldNoTray_) {
            toldNoTray_ = true;
            log_.notice("No system tray: the menu opens as a window");
            // A launch by the user gets a raised window; one by the host or at login only a
            // minimised one.
            if (start_ == Start::byUser) {
                windows_.showMenuWindow();
            } else {
                windows_.showMenuWindowMinimized();
            }
        }
        retry_.start();
        return;
    }
    retry_.stop();
    if (!icon_) {
        icon_ = std::make_unique<QSystemTrayIcon>(menuBarIcon());
        icon_->setToolTip(QStringLiteral("Quendral"));
        icon_->setContextMenu(&menu_);
        connect(icon_.get(), &QSystemTrayIcon::activated, this, &TrayShell::activated);
    }
    icon_->show();
}

void TrayShell::bringMenuForward() {
    // Reached from later launches: the panel beside the icon when there is one, otherwise the menu
    // as a window.
    if (hasIcon()) {
        windows_.showMenuBeside(icon_->geometry());
    } else {
        windows_.showMenuWindow();
    }
}

void TrayShell::activated(QSystemTrayIcon::ActivationReason reason) {
    // Only a click or a double click toggles the panel; other reasons leave it alone.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
        windows_.toggleMenuBeside(icon_->geometry());
    }
}

}  // namespace quendral
