#pragma once

#include <QWidget>

#include "app/ui/color.h"
#include "app/ui/symbol.h"

namespace quendral::ui {

// One symbol in a colour role, `side` by `side` logical pixels. Its colour
// is resolved from the palette each time it is painted.
class SymbolView : public QWidget {
    Q_OBJECT

public:
    SymbolView(Symbol symbol, Tint tint, int side, QWidget* parent = nullptr);

    Symbol symbol() const { return symbol_; }
    Tint tint() const { return tint_; }
    void setSymbol(Symbol symbol);
    void setTint(Tint tint);
    void setSide(int side);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Symbol symbol_;
    Tint tint_;
    int side_;
};

}  // namespace quendral::ui
