#include "app/shell/menu_panel.h"

#include <algorithm>

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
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
    showMinimized();
}

bool MenuPanel::event(QEvent* event) {
    // A panel goes away when the user turns to something else, as a menu does.
    if (event->type() == QEvent::WindowDeactivate && asPanel_) hide();
    return QWidget::event(event);
}

}  // namespace quendral
