/*
 * Turns colour roles into colours under a palette, judging light or dark from the window colour's
 * lightness, so a role follows the system appearance.
 */
#include "app/ui/color.h"

#include <QPalette>

namespace quendral::ui {

Appearance appearanceOf(const QPalette& palette) {
    // Lightness runs from 0 to 255, so a window at 127 counts as dark and one at 128 as light.
    return palette.color(QPalette::Active, QPalette::Window).lightness() < 128 ? Appearance::dark : Appearance::light;
}

QColor resolve(ColorRole role, const QPalette& palette) {
    bool dark = appearanceOf(palette) == Appearance::dark;
    switch (role) {
        case ColorRole::primary:
            return palette.color(QPalette::Active, QPalette::WindowText);
        case ColorRole::secondary: {
            // Text at half strength reads as secondary on any window colour.
            QColor colour = palette.color(QPalette::Active, QPalette::WindowText);
            // Alpha is 0.55 on dark windows and 0.5 on light ones.
            colour.setAlphaF(dark ? 0.55f : 0.5f);
            return colour;
        }
        case ColorRole::accent:
            return palette.color(QPalette::Active, QPalette::Highlight);
        case ColorRole::orange:
            return dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
        case ColorRole::clear:
            return QColor(0, 0, 0, 0);
        case ColorRole::twoWay:
            return Color::twoWay(dark ? Appearance::dark : Appearance::light);
    }
    return {};
}

QColor resolve(Tint tint, const QPalette& palette) {
    QColor colour = resolve(tint.role, palette);
    // Multiplies the role's own alpha rather than replacing it, so secondary at opacity 0.5 ends
    // at 0.25 on light and 0.275 on dark.
    colour.setAlphaF(static_cast<float>(colour.alphaF() * tint.opacity));
    return colour;
}

namespace Color {

QColor twoWay(Appearance appearance) {
    if (appearance == Appearance::dark) return QColor::fromRgbF(0.7f, 0.28f, 1.0f, 1.0f);
    return QColor::fromRgbF(0.56f, 0.0f, 1.0f, 1.0f);
}

QColor twoWay(const QPalette& palette) {
    return twoWay(appearanceOf(palette));
}

}  // namespace Color

}  // namespace quendral::ui
