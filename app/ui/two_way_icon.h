#pragma once

#include <QFont>
#include <QWidget>

#include "app/ui/color.h"
#include "app/ui/symbol.h"

namespace quendral::ui {

class SymbolView;

// The symbol of two-way sync, as tall as a line of its font.
class TwoWayIcon : public QWidget {
    Q_OBJECT

public:
    enum class Look {
        unavailable,  // two-way sync cannot apply here
        off,
        on,
    };

    // Which symbol a look draws, and in which colour.
    struct Appearance {
        Symbol symbol;
        Tint tint;
        friend bool operator==(const Appearance&, const Appearance&) = default;
    };
    static Appearance appearanceOf(Look look);

    TwoWayIcon(Look look, const QFont& font, QWidget* parent = nullptr);

    Look look() const { return look_; }
    void setLook(Look look);
    SymbolView& symbol() { return *symbol_; }

private:
    Look look_;
    SymbolView* symbol_;
};

}  // namespace quendral::ui
