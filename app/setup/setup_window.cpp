#include "app/setup/setup_window.h"

#include <QGuiApplication>
#include <QScreen>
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
}

void SetupWindow::showWindow() {
    if (!isVisible() || view_ == nullptr) {
        // A window shown again after it was closed starts the flow over.
        if (view_ != nullptr) {
            layout()->removeWidget(view_);
            view_->hide();
            view_->deleteLater();
        }
        view_ = makeView_();
        view_->setParent(this);
        layout()->addWidget(view_);
        connect(view_, &SetupView::contentChanged, this, [this] { fit(); });
        fit();
    }
    QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
    activation_.activate(*this);
}

void SetupWindow::fit() {
    if (view_ == nullptr) return;
    setFixedSize(SetupView::viewWidth, view_->heightForWidth(SetupView::viewWidth));
}

}  // namespace quendral
