#pragma once

#include <QWidget>

#include "app/ui/color.h"
#include "app/ui/symbol.h"

namespace quendral::ui {

class SymbolView;
class WrappingLabel;

// A symbol followed by plain text that wraps and never truncates; the
// symbol is as tall as a line of the text and stands beside its first line.
class SymbolLabel : public QWidget {
    Q_OBJECT

public:
    SymbolLabel(Symbol symbol, const QString& text, QWidget* parent = nullptr);

    void setSymbol(Symbol symbol);
    void setText(const QString& text);
    QString text() const;
    // The colour of both the symbol and the text.
    void setTint(Tint tint);

    SymbolView& symbolView() { return *symbol_; }
    WrappingLabel& label() { return *label_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void fitSymbol();

    SymbolView* symbol_;
    WrappingLabel* label_;
};

}  // namespace quendral::ui
