#pragma once

#include <chrono>
#include <memory>

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/application/app_model.h"
#include "app/shell/shell_windows.h"
#include "platform/log.h"

namespace quendral {

// The application's place on the desktop: an icon in the system tray whose
// click opens the menu panel beside it, and whose context menu (for trays
// that never report a click) opens the panel, the settings, or quits. Where
// no tray exists the menu opens as an ordinary window instead and the
// application keeps running (closing the window only hides it, and launching
// the application again brings it back); a tray that turns up later gets the
// icon. A start nobody asked for (by the host, at login) puts that window
// there minimised, over nobody's work.
class TrayShell : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds trayRetryInterval{5};

    // Who started the application.
    enum class Start { byUser, unasked };

    // `log`: the "status" log, told once when there is no tray.
    TrayShell(AppModel& model, ShellWindows& windows, Log& log, Start start);
    ~TrayShell() override;

    // A later launch of the application: the menu comes forward, beside the
    // icon or as its window.
    void bringMenuForward();

    bool hasIcon() const { return icon_ != nullptr && icon_->isVisible(); }
    QMenu& contextMenu() { return menu_; }

private:
    void showIconOrWindow();
    void activated(QSystemTrayIcon::ActivationReason reason);

    AppModel& model_;
    ShellWindows& windows_;
    Log& log_;
    Start start_;
    QMenu menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    QTimer retry_;
    bool toldNoTray_ = false;
};

}  // namespace quendral
