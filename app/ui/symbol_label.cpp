/*
 * Shows a SymbolView beside a WrappingLabel in a row without margins. The label takes all spare
 * width, and the symbol sits at the top, beside the first line. The symbol's side follows the
 * widget's font height, both at construction and after each font change. Text and tint go to the
 * children, and the accessible name follows the text.
 */
#include "app/ui/symbol_label.h"

#include <QEvent>
#include <QHBoxLayout>

#include "app/ui/symbol_view.h"
#include "app/ui/wrapping_label.h"

namespace quendral::ui {

SymbolLabel::SymbolLabel(Symbol symbol, const QString& text, QWidget* parent)
    : QWidget(parent), symbol_(new SymbolView(symbol, {}, 16, this)), label_(new WrappingLabel(text, this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(symbol_, 0, Qt::AlignTop);
    layout->addWidget(label_, 1);
    fitSymbol();
    setAccessibleName(text);
}

void SymbolLabel::setSymbol(Symbol symbol) {
    symbol_->setSymbol(symbol);
}

void SymbolLabel::setText(const QString& text) {
    label_->setText(text);
    setAccessibleName(text);
}

QString SymbolLabel::text() const {
    return label_->text();
}

void SymbolLabel::setTint(Tint tint) {
    symbol_->setTint(tint);
    label_->setTint(tint);
}

void SymbolLabel::fitSymbol() {
    symbol_->setSide(QFontMetrics(font()).height());
}

void SymbolLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) fitSymbol();
    QWidget::changeEvent(event);
}

}  // namespace quendral::ui
