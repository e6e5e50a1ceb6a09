/*
 * Maps each look to a symbol and tint and shows it in a SymbolView as tall as the given font's
 * line. setLook stores the look and passes the appearance down, and the view repaints only if
 * something changed. Mouse events pass through the widget to what lies beneath.
 */
#include "app/ui/two_way_icon.h"

#include <QHBoxLayout>

#include "app/ui/symbol_view.h"

namespace quendral::ui {

TwoWayIcon::Appearance TwoWayIcon::appearanceOf(Look look) {
    switch (look) {
        case Look::on: return {Symbol::arrowUpArrowDownCircleFill, {ColorRole::twoWay, 1.0}};
        case Look::off: return {Symbol::arrowUpArrowDownCircle, {ColorRole::secondary, 1.0}};
        case Look::unavailable: return {Symbol::arrowUpArrowDownCircle, {ColorRole::secondary, 0.45}};
    }
    // Values that match no look get the outline symbol and a default tint.
    return {Symbol::arrowUpArrowDownCircle, {}};
}

TwoWayIcon::TwoWayIcon(Look look, const QFont& font, QWidget* parent)
    : QWidget(parent),
      look_(look),
      symbol_(new SymbolView(appearanceOf(look).symbol, appearanceOf(look).tint, QFontMetrics(font).height(), this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(symbol_);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TwoWayIcon::setLook(Look look) {
    look_ = look;
    symbol_->setSymbol(appearanceOf(look).symbol);
    symbol_->setTint(appearanceOf(look).tint);
}

}  // namespace quendral::ui
