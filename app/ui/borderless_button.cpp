/*
 * Wraps a face widget in a frameless button. The face fills a layout without margins and ignores
 * the mouse, so every click reaches the button. The button's size hints come from that layout, so
 * it sizes like its face.
 */
#include "app/ui/borderless_button.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

namespace quendral::ui {

BorderlessButton::BorderlessButton(QWidget* face, QWidget* parent) : QAbstractButton(parent), face_(face) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    face_->setParent(this);
    // Without this, a click on the face or its children would stop there instead of pressing the
    // button.
    face_->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(face_);
    // Tab focus only: a click takes no focus, so the focus frame marks keyboard navigation alone.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(face_->sizePolicy());
}

QSize BorderlessButton::sizeHint() const {
    return layout()->sizeHint();
}

QSize BorderlessButton::minimumSizeHint() const {
    return layout()->minimumSize();
}

bool BorderlessButton::hasHeightForWidth() const {
    return layout()->hasHeightForWidth();
}

int BorderlessButton::heightForWidth(int width) const {
    return layout()->totalHeightForWidth(width);
}

void BorderlessButton::paintEvent(QPaintEvent*) {
    // The face draws itself; only keyboard focus is marked.
    if (!hasFocus()) return;
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

}  // namespace quendral::ui
