#include "app/ui/symbol.h"

#include <QImage>

#include <gtest/gtest.h>

#include "tests/support/ui/widget_application.h"

namespace quendral::ui {
namespace {

class SymbolTest : public ::testing::Test {
    testing::WidgetApplicationReady application_;
};

TEST_F(SymbolTest, EverySymbolHasItsSystemNameAndAShapeInsideItsSquare) {
    for (int i = 0; i < symbolCount; ++i) {
        Symbol symbol = static_cast<Symbol>(i);
        SCOPED_TRACE(std::string(systemName(symbol)));
        EXPECT_EQ(symbolNamed(systemName(symbol)), symbol);
        QPainterPath shape = symbolShape(symbol);
        ASSERT_FALSE(shape.isEmpty());
        QRectF bounds = shape.boundingRect();
        EXPECT_GE(bounds.left(), 0.0);
        EXPECT_GE(bounds.top(), 0.0);
        EXPECT_LE(bounds.right(), 24.0);
        EXPECT_LE(bounds.bottom(), 24.0);
        // Large enough to be seen, whatever it is.
        EXPECT_GT(bounds.width() * bounds.height(), 60.0);
    }
    EXPECT_EQ(symbolNamed("no.such.symbol"), std::nullopt);
}

TEST_F(SymbolTest, FilledSymbolsCutTheirMarkOutOfTheDisc) {
    QColor red(255, 0, 0);
    QImage ring = symbolPixmap(Symbol::checkmarkCircle, 48, red).toImage();
    QImage filled = symbolPixmap(Symbol::checkmarkCircleFill, 48, red).toImage();
    // Between the tick and the edge: empty in the outline, coloured in the disc.
    EXPECT_EQ(ring.pixelColor(12, 24).alpha(), 0);
    EXPECT_EQ(filled.pixelColor(12, 24), red);
    // On the tick: coloured in the outline, a hole in the disc.
    QPoint onTick(21, 30);
    EXPECT_EQ(ring.pixelColor(onTick), red);
    EXPECT_EQ(filled.pixelColor(onTick).alpha(), 0);
}

}  // namespace
}  // namespace quendral::ui
