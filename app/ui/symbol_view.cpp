/*
 * Paints one symbol into its fixed square, resolving the tint against the current palette at every
 * paint, so a palette change only needs a repaint. Setters ignore unchanged values and otherwise
 * schedule a repaint. setSide also refixes the widget's size, which sizeHint reports too.
 */
#include "app/ui/symbol_view.h"

#include <QEvent>
#include <QPainter>

namespace quendral::ui {

SymbolView::SymbolView(Symbol symbol, Tint tint, int side, QWidget* parent)
    : QWidget(parent), symbol_(symbol), tint_(tint), side_(side) {
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
}

void SymbolView::setSymbol(Symbol symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    update();
}

void SymbolView::setTint(Tint tint) {
    if (tint == tint_) return;
    tint_ = tint;
    update();
}

void SymbolView::setSide(int side) {
    if (side == side_) return;
    side_ = side;
    setFixedSize(side, side);
    update();
}

QSize SymbolView::sizeHint() const {
    return {side_, side_};
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawSymbol(painter, symbol_, QRectF(rect()), resolve(tint_, palette()));
}

void SymbolView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}

}  // namespace quendral::ui
