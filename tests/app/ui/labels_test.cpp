/*
 * Checks the custom labels' sizing and text handling under a live widget application.
 * WrappingLabel grows by the height of every line it needs and breaks even inside a word.
 * ElidedLabel shortens its text in the middle and keeps the whole text in its tooltip. SymbolLabel
 * sizes its symbol to the text's line height. Every measurement is taken with the QFontMetrics of
 * the label's own font, so the checks hold for whatever font the application uses.
 */
#include <QApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "app/ui/elided_label.h"
#include "app/ui/symbol_label.h"
#include "app/ui/symbol_view.h"
#include "app/ui/wrapping_label.h"
#include "tests/support/ui/widget_application.h"

namespace quendral::ui {
namespace {

class LabelsTest : public ::testing::Test {
    // Constructed before any label, so widgets have an application to live in.
    testing::WidgetApplicationReady application_;
};

// A single run with no spaces, so breaking only between words could never wrap it.
const QString longAddress = QStringLiteral(
    "https://bookmarks.example.org/a/very/long/path/without/any/space/at/all/0123456789abcdefghijklmnopqrstuvwxyz");

TEST_F(LabelsTest, AWrappingLabelBreaksEvenInsideAWordAndTakesTheHeightOfAllItsLines) {
    WrappingLabel label(longAddress);
    // At a width wider than the text, it takes under two line heights.
    int oneLine = label.heightForWidth(10'000);
    EXPECT_LT(oneLine, 2 * QFontMetrics(label.font()).height());
    int narrow = label.heightForWidth(120);
    // At 120 pixels the text needs at least four lines.
    EXPECT_GE(narrow, 4 * oneLine);
    // Because a line may break anywhere, the label can shrink far below the width of its text.
    EXPECT_LE(label.minimumSizeHint().width(), 60);

    // In a window of fixed width the label gets every line it needs.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* inWindow = new WrappingLabel(longAddress + QStringLiteral(" and some words after it"));
    layout->addWidget(inWindow);
    window.setFixedWidth(200);
    // The window is sized to the height the layout asks for at 200 pixels before it is shown, and
    // the layout then places the label in that height.
    window.resize(200, layout->totalHeightForWidth(200));
    window.show();
    // Lets the layout run so the label has its real geometry before it is measured.
    QApplication::processEvents();
    EXPECT_GE(inWindow->height(), inWindow->heightForWidth(inWindow->width()));
    EXPECT_LE(inWindow->width(), 200);
}

TEST_F(LabelsTest, AWrappingLabelShowsMarkupAsCharacters) {
    WrappingLabel label(QStringLiteral("<b>Work</b>"));
    EXPECT_EQ(label.text(), QStringLiteral("<b>Work</b>"));
    EXPECT_EQ(label.accessibleName(), QStringLiteral("<b>Work</b>"));
    // The width is the advance of the raw characters plus one pixel, so the tags are measured as
    // text and not rendered.
    EXPECT_EQ(label.sizeHint().width(), QFontMetrics(label.font()).horizontalAdvance(QStringLiteral("<b>Work</b>")) + 1);
    label.setText({});
    // An empty label takes no height at all.
    EXPECT_EQ(label.heightForWidth(100), 0);
}

TEST_F(LabelsTest, AnElidedLabelShortensInTheMiddleAndShowsTheWholeTextAsItsTooltip) {
    ElidedLabel label(longAddress);
    // 160 pixels is narrower than the address, which forces elision.
    label.resize(160, label.sizeHint().height());
    QString shown = label.shownText();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("https://")));
    // What follows the ellipsis is the end of the address, so the cut falls in the middle and not
    // at the end.
    EXPECT_TRUE(longAddress.endsWith(shown.mid(shown.indexOf(QChar(0x2026)) + 1)));
    EXPECT_LE(QFontMetrics(label.font()).horizontalAdvance(shown), 160);
    EXPECT_TRUE(label.toolTip().contains(QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz")));

    label.resize(label.sizeHint());
    // Once the label is at its size hint, no elision is needed.
    EXPECT_EQ(label.shownText(), longAddress);
}

TEST_F(LabelsTest, ASymbolLabelIsAsTallAsItsText) {
    SymbolLabel label(Symbol::pauseCircle, QStringLiteral("Paused until you resume"));
    EXPECT_EQ(label.text(), QStringLiteral("Paused until you resume"));
    // The symbol is a square one text line high.
    EXPECT_EQ(label.symbolView().width(), QFontMetrics(label.font()).height());
    label.setText(QStringLiteral("Paused until 9:15 AM"));
    EXPECT_EQ(label.accessibleName(), QStringLiteral("Paused until 9:15 AM"));
}

}  // namespace
}  // namespace quendral::ui
