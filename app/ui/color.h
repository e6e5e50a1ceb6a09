#pragma once

#include <QColor>

class QPalette;

namespace quendral::ui {

// The colours views name by their role; what a role looks like comes from
// the palette in force when it is painted, so a change of the system's light
// or dark appearance reaches every view without rebuilding it.
enum class ColorRole {
    primary,    // the text colour
    secondary,  // explanations, inactive symbols
    accent,     // the selection colour
    orange,     // warnings that need the user's action
    clear,      // nothing visible
    twoWay,     // two-way sync
};

// A role at an opacity (0 to 1): a value that views compute without a palette.
struct Tint {
    ColorRole role = ColorRole::primary;
    double opacity = 1.0;

    friend bool operator==(const Tint&, const Tint&) = default;
};

enum class Appearance { light, dark };

// Dark when the palette's window colour is darker than mid-grey.
Appearance appearanceOf(const QPalette& palette);

// The colour of a role (or tint) under `palette`.
QColor resolve(ColorRole role, const QPalette& palette);
QColor resolve(Tint tint, const QPalette& palette);

namespace Color {

// The two-way colour in an appearance: violet, lighter in the dark.
QColor twoWay(Appearance appearance);
// The same for the appearance of `palette`.
QColor twoWay(const QPalette& palette);

}  // namespace Color

}  // namespace quendral::ui
