/*
 * Hosts the setup view in a window that fits the view, with a frameless scroll area between them.
 * showWindow makes a fresh view from the factory whenever the window is hidden or has no view, and
 * refits each time that view emits contentChanged. It then centres the window on its screen and
 * activates it. fit sizes the window to the view's height at the fixed view width, or caps it at
 * heightLimit with a permanent vertical scroll bar.
 */
#include "app/setup/setup_window.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include "app/ui/texts.h"
#include "app/ui/window_activation.h"

namespace quendral {

SetupWindow::SetupWindow(ViewFactory makeView, ui::WindowActivation& activation, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      makeView_(std::move(makeView)),
      activation_(activation) {
    setWindowTitle(ui::text("Set Up Quendral"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("setupScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area does not resize its widget: fit() sets the view's size itself and the area scrolls
    // that size.
    scroll_->setWidgetResizable(false);
    layout->addWidget(scroll_);
}

void SetupWindow::showWindow() {
    // view_ is a QPointer, so it reads null once the view has been destroyed, and that also leads
    // to a new view.
    if (!isVisible() || view_ == nullptr) {
        // A window shown again after it was closed starts the flow over.
        if (QWidget* old = scroll_->takeWidget()) {
            old->hide();
            // The old view is hidden at once and deleted later by the event loop.
            old->deleteLater();
        }
        view_ = makeView_();
        scroll_->setWidget(view_);
        // The connection ends when the view is deleted, so an old view can never refit the window.
        connect(view_, &SetupView::contentChanged, this, [this] { fit(); });
        fit();
    }
    // Before the window has a screen, the primary screen is used; with none at all the window is
    // not moved.
    QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        QRect frame = frameGeometry();
        // The available geometry leaves out areas such as task bars, so the window is centred in
        // the usable part.
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
    activation_.activate(*this);
}

void SetupWindow::fit() {
    if (view_ == nullptr) return;
    // The view's height is asked for at its fixed width, so wrapped text sets the height.
    const int height = view_->heightForWidth(SetupView::viewWidth);
    view_->resize(SetupView::viewWidth, height);
    // A step taller than the screen scrolls rather than leaving the screen.
    const int limit = heightLimit();
    if (height <= limit) {
        scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFixedSize(SetupView::viewWidth, height);
    } else {
        scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // The width grows by the scroll bar's width so the view keeps its full viewWidth beside
        // the bar.
        setFixedSize(SetupView::viewWidth + scroll_->verticalScrollBar()->sizeHint().width(), limit);
    }
}

int SetupWindow::heightLimit() const {
    const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    // With no screen there is no height limit.
    if (screen == nullptr) return QWIDGETSIZE_MAX;
    // The title bar, as far as it is known before the window is shown.
    const int frame = std::max(frameGeometry().height() - geometry().height(),
                               style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
    // E.g. an available height of 900 with a 28-pixel title bar gives a limit of 872; the limit
    // never drops below half of viewWidth.
    return std::max(SetupView::viewWidth / 2, screen->availableGeometry().height() - frame);
}

}  // namespace quendral
