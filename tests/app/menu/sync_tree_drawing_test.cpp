/*
 * Checks how the sync tree is drawn: raw values of SyncTreeBranch, the look table per branch, the
 * connector shapes planned for a row, and the pixels of a real five-row column in light and dark
 * palettes. connectorShapes is first checked as data, by kinds and branches and then by geometry
 * at a row height of 80. It is then checked as rendered widgets grabbed to an image, whose colours
 * are compared with the looks blended over the window colour. The column fixture restores the
 * light palette on destruction so a dark test does not leak into the next one. The header and
 * two-way icon tests cover the icon frame, the wrapped detail and the symbol per look.
 */
#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include "app/menu/connector_plan.h"
#include "app/menu/sync_tree_branch.h"
#include "app/menu/sync_tree_card.h"
#include "app/menu/sync_tree_header.h"
#include "app/menu/sync_tree_row.h"
#include "app/ui/symbol_view.h"
#include "app/ui/two_way_icon.h"
#include "app/ui/wrapping_label.h"
#include "tests/support/gallery/connector_column.h"
#include "tests/support/ui/fake_view_environment.h"
#include "tests/support/ui/widget_application.h"

namespace quendral {
namespace {

using Branch = SyncTreeBranch;
using Kind = ConnectorShape::Kind;

// Raw values 0 to 4 round-trip and values outside give nullopt. A smaller value is stronger, and
// the cases show strongest taking the strongest entry from the given index on: index 1 of
// {flowing, idle} gives idle, and an index past the end gives nullopt.
TEST(SyncTreeBranchTest, RawValuesAreThePositionsAndTheSmallerBranchIsTheStronger) {
    for (int raw = 0; raw <= 4; ++raw) {
        ASSERT_TRUE(syncTreeBranch(raw).has_value());
        EXPECT_EQ(rawValue(*syncTreeBranch(raw)), raw);
    }
    EXPECT_EQ(syncTreeBranch(-1), std::nullopt);
    EXPECT_EQ(syncTreeBranch(5), std::nullopt);
    EXPECT_LT(Branch::flowing, Branch::twoWay);
    EXPECT_LT(Branch::attention, Branch::idle);
    EXPECT_EQ(strongest({Branch::candidate, Branch::idle, Branch::attention}, 0), Branch::attention);
    EXPECT_EQ(strongest({Branch::flowing, Branch::idle}, 1), Branch::idle);
    EXPECT_EQ(strongest({Branch::flowing}, 1), std::nullopt);
}

// Flowing, two-way, attention and idle share width 2.5 and differ only in colours and opacities.
// The candidate alone has width 1.2, the dash pattern {4, 5}, the flag set to false and a clear
// border.
TEST(SyncTreeBranchTest, EachBranchHasTheLookOfTheTable) {
    using ui::ColorRole;
    struct Case {
        Branch branch;
        BranchLook look;
    };
    const Case cases[] = {
        {Branch::flowing, {{ColorRole::accent, 1}, 2.5, {}, true, {ColorRole::accent, 0.08}, {ColorRole::accent, 0.6}}},
        {Branch::twoWay, {{ColorRole::twoWay, 1}, 2.5, {}, true, {ColorRole::accent, 0.08}, {ColorRole::accent, 0.6}}},
        {Branch::attention,
         {{ColorRole::orange, 1}, 2.5, {}, true, {ColorRole::orange, 0.08}, {ColorRole::orange, 0.6}}},
        {Branch::idle,
         {{ColorRole::secondary, 0.6}, 2.5, {}, true, {ColorRole::secondary, 0.06}, {ColorRole::secondary, 0.35}}},
        {Branch::candidate,
         {{ColorRole::secondary, 0.4}, 1.2, {4, 5}, false, {ColorRole::secondary, 0.06}, {ColorRole::clear, 1}}},
    };
    for (const Case& testCase : cases) {
        // The raw value names the failing branch in the trace.
        SCOPED_TRACE(rawValue(testCase.branch));
        EXPECT_EQ(lookOf(testCase.branch), testCase.look);
    }
}

// Keeps only kind and branch of a shape, so cases compare without paths.
struct Drawn {
    Kind kind;
    Branch branch;
    friend bool operator==(const Drawn&, const Drawn&) = default;
};

std::vector<Drawn> drawn(const std::vector<Branch>& branches, std::size_t index) {
    std::vector<Drawn> result;
    // Row height 60 is arbitrary here, since only kinds and branches are compared.
    for (const ConnectorShape& shape : connectorShapes(branches, index, 60)) result.push_back({shape.kind, shape.branch});
    return result;
}

TEST(ConnectorPlanTest, TrunkSegmentsTakeTheLookOfTheStrongestRowTheyServe) {
    struct Case {
        const char* name;
        std::vector<Branch> branches;
        std::size_t index;
        std::vector<Drawn> expected;
    };
    // Shapes come in the order lower trunk, upper trunk, elbow, arrowhead. The elbow and arrowhead
    // take the row's own branch, the upper trunk the strongest branch from the row down, and the
    // lower trunk the strongest strictly below it. The last row has no lower trunk and a candidate
    // row no arrowhead. E.g. in {attention, idle, twoWay} at index 1 both trunks are twoWay,
    // because attention lies above the row.
    const Case cases[] = {
        {"a tree of one row ends its trunk in the elbow", {Branch::flowing}, 0,
         {{Kind::upperTrunk, Branch::flowing}, {Kind::elbow, Branch::flowing}, {Kind::arrowhead, Branch::flowing}}},
        {"a flowing row below an idle row", {Branch::idle, Branch::flowing}, 0,
         {{Kind::lowerTrunk, Branch::flowing}, {Kind::upperTrunk, Branch::flowing}, {Kind::elbow, Branch::idle},
          {Kind::arrowhead, Branch::idle}}},
        {"the last row draws nothing below its elbow", {Branch::idle, Branch::flowing}, 1,
         {{Kind::upperTrunk, Branch::flowing}, {Kind::elbow, Branch::flowing}, {Kind::arrowhead, Branch::flowing}}},
        {"a candidate above a flowing row", {Branch::candidate, Branch::flowing}, 0,
         {{Kind::lowerTrunk, Branch::flowing}, {Kind::upperTrunk, Branch::flowing}, {Kind::elbow, Branch::candidate}}},
        {"candidates below still get a trunk", {Branch::flowing, Branch::candidate}, 0,
         {{Kind::lowerTrunk, Branch::candidate}, {Kind::upperTrunk, Branch::flowing}, {Kind::elbow, Branch::flowing},
          {Kind::arrowhead, Branch::flowing}}},
        {"the lower segment leaves the row itself out", {Branch::attention, Branch::idle, Branch::twoWay}, 1,
         {{Kind::lowerTrunk, Branch::twoWay}, {Kind::upperTrunk, Branch::twoWay}, {Kind::elbow, Branch::idle},
          {Kind::arrowhead, Branch::idle}}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(drawn(testCase.branches, testCase.index), testCase.expected);
    }
}

TEST(ConnectorPlanTest, TheShapesLieWhereTheGeometrySaysForAnyRowHeight) {
    // At height 80 the trunk runs at x 23 and splits at y 19. Only the lower segment reaches the
    // row's bottom, so it alone depends on the height.
    std::vector<ConnectorShape> shapes = connectorShapes({Branch::flowing, Branch::idle}, 0, 80);
    ASSERT_EQ(shapes.size(), 4u);
    EXPECT_EQ(shapes[0].path.boundingRect(), QRectF(QPointF(23, 19), QPointF(23, 80)));
    EXPECT_EQ(shapes[1].path.boundingRect(), QRectF(QPointF(23, 0), QPointF(23, 19)));
    const QPainterPath& elbow = shapes[2].path;
    EXPECT_EQ(elbow.elementAt(0), QPointF(23, 19));
    EXPECT_EQ(elbow.currentPosition(), QPointF(38, 27));
    // Accepts either sign that the elbow bends down from the trunk before it ends at (38, 27).
    EXPECT_TRUE(elbow.contains(QPointF(31, 27)) || elbow.pointAtPercent(0.5).y() > 19);
    // This box holds the point (40, 27) that the column tests probe for the arrowhead's colour.
    EXPECT_EQ(shapes[3].path.boundingRect(), QRectF(QPointF(34, 21), QPointF(44, 33)));
}

// Pixel checks on the five-row column the gallery shows.
class ConnectorColumnTest : public ::testing::Test {
protected:
    testing::WidgetApplicationReady application_;
    testing::FakeViewEnvironment environment_;
    // One row of each branch; the trunk colours expected in checkColumn are worked out from this
    // order.
    const std::vector<Branch> branches_{Branch::flowing, Branch::idle, Branch::attention, Branch::twoWay,
                                        Branch::candidate};

    // Restores the light palette so a dark-palette test does not change the colours of later
    // tests.
    ~ConnectorColumnTest() override { QApplication::setPalette(testing::lightPalette()); }

    // Sets the palette before building so the rows paint with it, then shows the column and
    // processes events so layout and painting are done before any grab.
    std::unique_ptr<QWidget> shownColumn(const QPalette& palette) {
        QApplication::setPalette(palette);
        std::unique_ptr<QWidget> column = testing::connectorColumn(branches_, environment_.browserIcons);
        column->show();
        QApplication::processEvents();
        return column;
    }

    static SyncTreeRow& row(QWidget& column, int index) {
        // Rows are looked up by the object name row followed by the index, and the result is
        // dereferenced at once, so the row must exist.
        return *column.findChild<SyncTreeRow*>(QStringLiteral("row%1").arg(index));
    }

    // A colour painted with alpha over an opaque one, as the screen shows it.
    static QColor over(const QColor& top, const QColor& bottom) {
        // Source-over blend per channel: a top of 0 at alpha 0.6 over 255 gives round(0 * 0.6 +
        // 255 * 0.4) = 102.
        double alpha = top.alphaF();
        auto mix = [&](double a, double b) { return static_cast<int>(std::lround(a * alpha + b * (1 - alpha))); };
        return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue()));
    }

    // A tolerance of 3 per channel absorbs antialiasing and the rounding in over(); the message
    // prints both colours as hex names.
    static void expectNear(const QColor& actual, const QColor& expected) {
        EXPECT_NEAR(actual.red(), expected.red(), 3) << actual.name().toStdString() << " vs " << expected.name().toStdString();
        EXPECT_NEAR(actual.green(), expected.green(), 3) << actual.name().toStdString() << " vs " << expected.name().toStdString();
        EXPECT_NEAR(actual.blue(), expected.blue(), 3) << actual.name().toStdString() << " vs " << expected.name().toStdString();
    }

    void checkColumn(const QPalette& palette) {
        std::unique_ptr<QWidget> column = shownColumn(palette);
        QImage image = column->grab().toImage();
        QColor window = palette.color(QPalette::Window);
        // The expected line colour is the look's colour resolved in the palette and blended over
        // the window, as the screen shows it.
        auto line = [&](Branch branch) { return over(ui::resolve(lookOf(branch).line, palette), window); };
        auto at = [&](int index, int x, int y) {
            // Coordinates are relative to the row and shifted by its position in the column's
            // image.
            QPoint origin = row(*column, index).pos();
            return image.pixelColor(origin + QPoint(x, y));
        };

        // Upper trunks serve the rows below: the two-way row is the strongest below the first.
        const Branch upper[] = {Branch::flowing, Branch::twoWay, Branch::twoWay, Branch::twoWay};
        // Row 0's lower trunk serves idle, attention, two-way and candidate below it and is
        // expected two-way, so these expectations need two-way to beat attention, idle and
        // candidate.
        const Branch lower[] = {Branch::twoWay, Branch::twoWay, Branch::twoWay};
        // Only rows 0 to 3 have an arrowhead; the candidate in row 4 is checked separately below.
        for (int index = 0; index < 4; ++index) {
            SCOPED_TRACE(index);
            int height = row(*column, index).height();
            // y 5 lies above the split at 19, on the upper trunk, and height - 2 lies on the lower
            // trunk near the row's bottom.
            expectNear(at(index, 23, 5), line(upper[index]));
            if (index < 3) expectNear(at(index, 23, height - 2), line(lower[index]));
            // Inside the arrowhead: the row's own colour.
            expectNear(at(index, 40, 27), line(branches_[static_cast<std::size_t>(index)]));
        }
        // The two-way row's lower trunk is the candidate's: dashed.
        int twoWayHeight = row(*column, 3).height();
        bool trunkStroke = false;
        bool trunkGap = false;
        // Below the elbow, a dashed trunk must show both painted and window-coloured pixels.
        for (int y = 31; y < twoWayHeight; ++y) {
            (at(3, 23, y) == window ? trunkGap : trunkStroke) = true;
        }
        EXPECT_TRUE(trunkStroke);
        EXPECT_TRUE(trunkGap);

        // The candidate: no arrowhead, a dashed elbow, a trunk that ends in it.
        expectNear(at(4, 40, 27), window);
        bool stroke = false;
        bool gap = false;
        // Along y 27 from x 30 to 38 the elbow runs horizontally, so the dash shows both strokes
        // and gaps.
        for (int x = 30; x <= 38; ++x) {
            if (at(4, x, 27) == window) {
                gap = true;
            } else {
                stroke = true;
            }
        }
        EXPECT_TRUE(stroke);
        EXPECT_TRUE(gap);
        // With the candidate's dash, y 2 falls on a stroke and y 6 in a gap; near the bottom
        // nothing is painted, since the last row has no lower trunk.
        EXPECT_NE(at(4, 23, 2), window);
        EXPECT_EQ(at(4, 23, 6), window);
        EXPECT_EQ(at(4, 23, row(*column, 4).height() - 2), window);

        // Cards: the border lies inside the edge; candidates have none.
        for (int index = 0; index < 5; ++index) {
            SCOPED_TRACE(index);
            BranchLook look = lookOf(branches_[static_cast<std::size_t>(index)]);
            // x 46 is the content's first column, where the border is drawn over the fill; four
            // pixels in only the fill remains.
            int middle = row(*column, index).height() / 2;
            QColor fill = over(ui::resolve(look.cardFill, palette), window);
            expectNear(at(index, 46, middle), over(ui::resolve(look.cardBorder, palette), fill));
            expectNear(at(index, 46 + 4, middle), fill);
        }
    }
};

TEST_F(ConnectorColumnTest, TheFiveBranchesAreDrawnAtTheFixedPositionsInTheLight) {
    checkColumn(testing::lightPalette());
}

TEST_F(ConnectorColumnTest, TheFiveBranchesAreDrawnAtTheFixedPositionsInTheDark) {
    checkColumn(testing::darkPalette());
}

// The same row object must repaint in the dark two-way colour; comparing its address shows nothing
// was rebuilt.
TEST_F(ConnectorColumnTest, SwitchingToTheDarkRedrawsTheTwoWayColourWithoutRebuilding) {
    std::unique_ptr<QWidget> column = shownColumn(testing::lightPalette());
    SyncTreeRow& twoWay = row(*column, 3);
    QPoint arrow = twoWay.pos() + QPoint(40, 27);
    // An exact match works here, since the two-way line has opacity 1 and (40, 27) lies inside the
    // filled arrowhead.
    EXPECT_EQ(column->grab().toImage().pixelColor(arrow).rgb(), ui::Color::twoWay(ui::Appearance::light).rgb());

    QApplication::setPalette(testing::darkPalette());
    QApplication::processEvents();
    EXPECT_EQ(column->grab().toImage().pixelColor(arrow).rgb(), ui::Color::twoWay(ui::Appearance::dark).rgb());
    EXPECT_EQ(&row(*column, 3), &twoWay);
}

TEST_F(ConnectorColumnTest, RowsFrameTheirContentBesideTheColumn) {
    std::unique_ptr<QWidget> column = shownColumn(testing::lightPalette());
    SyncTreeRow& first = row(*column, 0);
    // Content starts right of the 46-pixel connector with 3 rows above it; bottom() is inclusive,
    // so height - 4 also leaves 3 rows below.
    EXPECT_EQ(first.content()->geometry().topLeft(), QPoint(46, 3));
    EXPECT_EQ(first.content()->geometry().bottom(), first.height() - 4);
    EXPECT_EQ(first.content()->width(), testing::treeWidth - 46);
    EXPECT_EQ(first.connector()->geometry(), QRect(0, 0, 46, first.height()));
    // Rows touch: the trunk runs on without a break.
    EXPECT_EQ(row(*column, 1).y(), first.y() + first.height());
}

class SyncTreeHeaderTest : public ::testing::Test {
protected:
    testing::WidgetApplicationReady application_;
    testing::FakeViewEnvironment environment_;
};

TEST_F(SyncTreeHeaderTest, WithoutABrowserTheQuestionMarkKeepsTheIconsSquare) {
    // Both headers get a 26-pixel square frame. Without a browser a question-mark symbol 21 pixels
    // wide fills it, and setApp then removes that symbol.
    SyncTreeHeader with(environment_.browserIcons, BrowserApp::safari(), 26, QStringLiteral("Safari"),
                        QStringLiteral("Reference"));
    SyncTreeHeader without(environment_.browserIcons, std::nullopt, 26, QStringLiteral("Reference"),
                           QStringLiteral("Choose the browser the others are kept equal to."));
    EXPECT_EQ(with.iconFrame().size(), QSize(26, 26));
    EXPECT_EQ(without.iconFrame().size(), QSize(26, 26));
    auto* mark = without.iconFrame().findChild<ui::SymbolView*>();
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->symbol(), ui::Symbol::questionmarkCircle);
    EXPECT_EQ(mark->width(), 21);

    without.setApp(BrowserApp::safari());
    EXPECT_EQ(without.iconFrame().findChild<ui::SymbolView*>(), nullptr);
}

TEST_F(SyncTreeHeaderTest, TheDetailWrapsAndNeverTruncates) {
    QString detail = QStringLiteral("The reference profile isn't connected: open Google Chrome with that profile");
    // The title keeps its markup text as given. At width 200 the detail must get at least the
    // height its wrapped text needs, here more than two lines, in a smaller font than the title.
    // The trailing view must sit at least 4 pixels right of the detail.
    SyncTreeHeader header(environment_.browserIcons, std::nullopt, 30, QStringLiteral("<b>Work</b> & Home"), detail,
                          new ui::SymbolView(ui::Symbol::circle, {}, 18));
    header.setFixedWidth(200);
    header.resize(200, header.heightForWidth(200));
    header.show();
    QApplication::processEvents();
    EXPECT_EQ(header.title().text(), QStringLiteral("<b>Work</b> & Home"));
    EXPECT_GE(header.detail().height(), header.detail().heightForWidth(header.detail().width()));
    EXPECT_GT(header.detail().height(), 2 * QFontMetrics(header.detail().font()).height());
    EXPECT_LT(QFontMetrics(header.detail().font()).height(), QFontMetrics(header.title().font()).height());
    EXPECT_GE(header.trailing()->x(), header.detail().geometry().right() + 4);
}

TEST(TwoWayIconTest, EachLookDrawsItsSymbolInItsColour) {
    using Look = ui::TwoWayIcon::Look;
    using ui::ColorRole;
    // Off and unavailable share the outline symbol and secondary colour; unavailable differs only
    // by opacity 0.45.
    EXPECT_EQ(ui::TwoWayIcon::appearanceOf(Look::on),
              (ui::TwoWayIcon::Appearance{ui::Symbol::arrowUpArrowDownCircleFill, {ColorRole::twoWay, 1.0}}));
    EXPECT_EQ(ui::TwoWayIcon::appearanceOf(Look::off),
              (ui::TwoWayIcon::Appearance{ui::Symbol::arrowUpArrowDownCircle, {ColorRole::secondary, 1.0}}));
    EXPECT_EQ(ui::TwoWayIcon::appearanceOf(Look::unavailable),
              (ui::TwoWayIcon::Appearance{ui::Symbol::arrowUpArrowDownCircle, {ColorRole::secondary, 0.45}}));
}

}  // namespace
}  // namespace quendral
