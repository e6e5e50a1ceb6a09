// The palettes the view tests and the gallery draw with must show controls
// as a desktop does: disabled ones dimmed, unticked boxes outlined.

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

#include "tests/support/ui/widget_application.h"

namespace quendral {
namespace {

// The name becomes the test's suffix. The palette is held as a function, so every test builds a
// fresh one.
struct PaletteCase {
    const char* name;
    QPalette (*palette)();
};

class TestPalettesTest : public ::testing::TestWithParam<PaletteCase> {
protected:
    testing::WidgetApplicationReady application_;
    // One test replaces the application-wide palette, so the light one is put back for later tests
    // in the same process.
    ~TestPalettesTest() override { QApplication::setPalette(testing::lightPalette()); }
};

// The sum of per-channel differences, from 0 to 765, ignoring alpha. For example, white against
// grey 128 gives 3 times 127, which is 381.
int distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

TEST_P(TestPalettesTest, DisabledTextIsDimmed) {
    QPalette palette = GetParam().palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        EXPECT_NE(palette.color(QPalette::Disabled, role), palette.color(QPalette::Active, role)) << role;
    }
}

TEST_P(TestPalettesTest, AnUntickedBoxHasAVisibleOutline) {
    QApplication::setPalette(GetParam().palette());
    QCheckBox box;
    // Sized to its hint so the grabbed image holds the whole indicator.
    box.resize(box.sizeHint());
    QImage image = box.grab().toImage();
    QStyleOptionButton option;
    option.initFrom(&box);
    QRect indicator = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
    QColor inside = image.pixelColor(indicator.center());
    // The strongest contrast along the indicator's left edge.
    int strongest = 0;
    // Scans the left edge from two rows below the top to two rows above the bottom, leaving out
    // the corner rows.
    for (int y = indicator.top() + 2; y < indicator.bottom() - 1; ++y) {
        strongest = std::max(strongest, distance(image.pixelColor(indicator.left(), y), inside));
    }
    // More than 45 summed over the channels, about 15 per channel on a grey.
    EXPECT_GT(strongest, 45);
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, TestPalettesTest,
                         ::testing::Values(PaletteCase{"light", testing::lightPalette},
                                           PaletteCase{"dark", testing::darkPalette}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quendral
