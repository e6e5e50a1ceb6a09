#include "app/shell/menu_panel.h"

#include <algorithm>

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QVBoxLayout>

namespace quendral {
namespace {

constexpr int gap = 4;

}  // namespace

MenuPanel::MenuPanel(QWidget* content) {
    setWindowTitle(QStringLiteral("Quendral"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

QPoint MenuPanel::position(const QRect& icon, const QSize& size, const QRect& available) {
    int x = icon.center().x() - size.width() / 2;
    int y = icon.bottom() + 1 + gap;
    // A tray at the bottom of the screen: open upwards.
    if (y + size.height() > available.bottom() + 1) y = icon.top() - gap - size.height();
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - size.width()));
    y = std::clamp(y, available.top(), std::max(available.top(), available.bottom() + 1 - size.height()));
    return {x, y};
}

void MenuPanel::toggleBeside(const QRect& icon) {
    if (isVisible() && asPanel_) {
        hide();
        return;
    }
    showBeside(icon);
}

void MenuPanel::showBeside(const QRect& icon) {
    if (!asPanel_ || !isVisible()) {
        asPanel_ = true;
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    }
    showAt(icon);
}

void MenuPanel::showAt(const QRect& icon) {
    QRect anchor = icon.isValid() && !icon.isEmpty() ? icon : QRect(QCursor::pos(), QSize(1, 1));
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    adjustSize();
    if (screen != nullptr) move(position(anchor, sizeHint(), screen->availableGeometry()));
    show();
    raise();
    activateWindow();
}

void MenuPanel::becomeWindow() {
    if (asPanel_) {
        asPanel_ = false;
        setWindowFlags(Qt::Window);
    }
}

void MenuPanel::showAsWindow() {
    becomeWindow();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void MenuPanel::showAsWindowMinimized() {
    becomeWindow();
    // Qt's X11 platform restores a minimised window whose size or place
    // changes: it maps it anew and writes its initial state as normal, and
    // the window manager shows it over the user's work and gives it the
    // keyboard. So it takes its size before it shows (showing would size
    // it), and keeps it while minimised (see holdSizeWhileMinimized).
    if (!testAttribute(Qt::WA_Resized)) adjustSize();
    holdSizeWhileMinimized(true);
    showMinimized();
}

void MenuPanel::holdSizeWhileMinimized(bool minimized) {
    // Otherwise content that grows makes the layout enlarge the window.
    layout()->setSizeConstraint(minimized ? QLayout::SetNoConstraint : QLayout::SetDefaultConstraint);
}

bool MenuPanel::event(QEvent* event) {
    // A panel goes away when the user turns to something else, as a menu does.
    if (event->type() == QEvent::WindowDeactivate && asPanel_) hide();
    // Restored by the user (through the window manager) or by showAsWindow.
    if (event->type() == QEvent::WindowStateChange) holdSizeWhileMinimized(isMinimized());
    return QWidget::event(event);
}

}  // namespace quendral
