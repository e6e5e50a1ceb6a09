/*
 * Checks how colours resolve by role against a palette. The two-way colour has fixed light and
 * dark values and picks one from the palette's appearance. Other roles read palette entries, and a
 * tint's opacity multiplies the role's own opacity.
 */
#include "app/ui/color.h"

#include <QPalette>

#include <gtest/gtest.h>

#include "tests/support/ui/widget_application.h"

namespace quendral::ui {
namespace {

TEST(ColorTest, TheTwoWayColourFollowsTheAppearanceOfThePaletteInForce) {
    EXPECT_EQ(Color::twoWay(Appearance::light), QColor::fromRgbF(0.56f, 0.0f, 1.0f));
    EXPECT_EQ(Color::twoWay(Appearance::dark), QColor::fromRgbF(0.7f, 0.28f, 1.0f));
    EXPECT_EQ(appearanceOf(testing::lightPalette()), Appearance::light);
    EXPECT_EQ(appearanceOf(testing::darkPalette()), Appearance::dark);
    // Given a palette, twoWay takes the value for that palette's appearance.
    EXPECT_EQ(Color::twoWay(testing::darkPalette()), Color::twoWay(Appearance::dark));
    EXPECT_EQ(resolve(ColorRole::twoWay, testing::lightPalette()), Color::twoWay(Appearance::light));
}

TEST(ColorTest, RolesComeFromThePaletteAndOpacitiesMultiply) {
    QPalette light = testing::lightPalette();
    EXPECT_EQ(resolve(ColorRole::accent, light), light.color(QPalette::Highlight));
    EXPECT_EQ(resolve(ColorRole::primary, light), light.color(QPalette::WindowText));
    // The clear role is fully transparent whatever the palette holds.
    EXPECT_EQ(resolve(ColorRole::clear, light).alpha(), 0);
    // Orange is not a single constant: it changes with the appearance.
    EXPECT_NE(resolve(ColorRole::orange, light), resolve(ColorRole::orange, testing::darkPalette()));

    QColor secondary = resolve(ColorRole::secondary, light);
    // Secondary keeps the text colour's RGB and only lowers the alpha.
    EXPECT_EQ(secondary.rgb(), light.color(QPalette::WindowText).rgb());
    EXPECT_NEAR(secondary.alphaF(), 0.5, 0.01);
    // The opacities multiply: secondary's 0.5 times 0.6 gives 0.3.
    EXPECT_NEAR(resolve(Tint{ColorRole::secondary, 0.6}, light).alphaF(), 0.3, 0.01);
    // Accent is opaque, so the tint alone sets the alpha: 1 times 0.08 gives 0.08.
    EXPECT_NEAR(resolve(Tint{ColorRole::accent, 0.08}, light).alphaF(), 0.08, 0.01);
}

}  // namespace
}  // namespace quendral::ui
