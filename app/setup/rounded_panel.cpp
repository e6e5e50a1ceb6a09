/*
 * Paints the rounded background of panels and face buttons through paintRounded with the widget's
 * current palette, and repaints on palette changes so role-based colors follow the new palette.
 * FaceButton takes every size hint from its layout, so it sizes like its face, and draws the
 * style's focus frame while it has keyboard focus.
 */
#include "app/setup/rounded_panel.h"

#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace quendral {

RoundedPanel::RoundedPanel(ui::RoundedLook look, QWidget* parent) : QWidget(parent), look_(look) {}

void RoundedPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ui::paintRounded(painter, QRectF(rect()), look_, palette());
}

void RoundedPanel::changeEvent(QEvent* event) {
    // The look names color roles, not fixed colors, so a new palette changes what gets painted and
    // needs an explicit repaint.
    if (event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}

FaceButton::FaceButton(ui::RoundedLook look, QWidget* parent) : QAbstractButton(parent), look_(look) {
    setCursor(Qt::PointingHandCursor);
}

void FaceButton::faceComplete() {
    // Only children that exist now are marked; widgets added later still receive mouse events.
    for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize FaceButton::sizeHint() const {
    // Without a layout the button asks for no size at all.
    return layout() != nullptr ? layout()->totalSizeHint() : QSize(0, 0);
}

QSize FaceButton::minimumSizeHint() const {
    return layout() != nullptr ? layout()->totalMinimumSize() : QSize(0, 0);
}

bool FaceButton::hasHeightForWidth() const {
    return layout() != nullptr && layout()->hasHeightForWidth();
}

int FaceButton::heightForWidth(int width) const {
    // -1 tells Qt there is no preferred height for this width.
    return layout() != nullptr ? layout()->totalHeightForWidth(width) : -1;
}

void FaceButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ui::paintRounded(painter, QRectF(rect()), look_, palette());
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void FaceButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) update();
    QAbstractButton::changeEvent(event);
}

}  // namespace quendral
