/*
 * Restores a minimized window, shows and raises it, then asks for keyboard focus.
 */
#include "app/ui/window_activation.h"

#include <QWidget>

namespace quendral::ui {

void QtWindowActivation::activate(QWidget& window) {
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace quendral::ui
