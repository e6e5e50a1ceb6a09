/*
 * Checks SyncDiagram's static geometry (diagramHeight and arrows) against worked numbers, with no
 * widget shown. It then builds real diagrams through the fixture to check which row parts exist,
 * which are enabled and what each click calls. It also samples a rendered pixel for the two-way
 * colour. A last test checks that a BrowserCard calls its action and caps a long name at two
 * lines.
 */
#include "app/setup/sync_diagram.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include "app/setup/browser_card.h"
#include "app/ui/color.h"
#include "tests/support/ui/fake_view_environment.h"
#include "tests/support/ui/widget_application.h"

namespace quendral {
namespace {

using Candidate = SyncDiagram::Candidate;
using Look = ui::TwoWayIcon::Look;

BrowserApp app(const std::string& id) {
    // The optional from withID is dereferenced unchecked, so only ids of known browsers may be
    // passed.
    return BrowserApp::of(*Browser::withID(id));
}

// Takes the first count ids from the table, so count ranges from 0 to 5; the two trailing fields
// of each Candidate stay empty.
std::vector<Candidate> rows(int count, bool selected = true) {
    static const char* const ids[] = {"chrome", "brave", "edge", "vivaldi", "opera"};
    std::vector<Candidate> result;
    for (int i = 0; i < count; ++i) result.push_back({app(ids[i]), selected, {}, {}});
    return result;
}

struct HeightCase {
    int count;
    int height;
    std::vector<qreal> ends;  // where each arrow ends, top to bottom
};

TEST(SyncDiagramGeometryTest, TheHeightAndTheArrowsFollowTheRows) {
    const std::vector<HeightCase> cases = {
        {0, 140, {}}, {1, 140, {70}}, {2, 140, {41, 99}}, {3, 166, {25, 83, 141}}, {4, 224, {25, 83, 141, 199}},
    };
    for (const HeightCase& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(SyncDiagram::diagramHeight(c.count, 50, 8), c.height);
        std::vector<SyncDiagram::Arrow> arrows = SyncDiagram::arrows(rows(c.count), 120, c.height, 50, 8);
        ASSERT_EQ(arrows.size(), c.ends.size());
        for (std::size_t i = 0; i < arrows.size(); ++i) {
            // For a width of 120, each arrow ends 8 short of the right edge at x 112 and starts at
            // x 4 at mid-height, whatever the row.
            EXPECT_EQ(arrows[i].end, QPointF(112, c.ends[i]));
            EXPECT_EQ(arrows[i].curve.elementAt(0), QPointF(4, c.height / 2.0));
            ASSERT_TRUE(arrows[i].head.has_value());
            // The head spans x 108 to 118 and 6 above and below the end.
            EXPECT_EQ(arrows[i].head->boundingRect(), QRectF(108, c.ends[i] - 6, 10, 12));
        }
    }
}

TEST(SyncDiagramGeometryTest, ChosenArrowsAreSolidAndVioletForTwoWayTheOthersDashedWithoutHeads) {
    // One row per styling case: chosen with two-way on, chosen with two-way off, and not chosen.
    std::vector<Candidate> candidates = {
        {app("chrome"), true, {}, Look::on}, {app("brave"), true, {}, Look::off}, {app("edge"), false, {}, Look::off}};
    std::vector<SyncDiagram::Arrow> arrows = SyncDiagram::arrows(candidates, 120, 166, 50, 8);
    EXPECT_EQ(arrows[0].tint, (ui::Tint{ui::ColorRole::twoWay, 1.0}));
    EXPECT_EQ(arrows[0].lineWidth, 2.5);
    EXPECT_TRUE(arrows[0].dash.empty());
    EXPECT_EQ(arrows[1].tint, (ui::Tint{ui::ColorRole::accent, 1.0}));
    // Unchosen rows get a faint secondary tint, a thin dashed line and no head, whatever their
    // look.
    EXPECT_EQ(arrows[2].tint, (ui::Tint{ui::ColorRole::secondary, 0.35}));
    EXPECT_EQ(arrows[2].lineWidth, 1.2);
    EXPECT_EQ(arrows[2].dash, (std::vector<double>{4, 5}));
    EXPECT_FALSE(arrows[2].head.has_value());
}

class SyncDiagramTest : public ::testing::Test {
protected:
    testing::WidgetApplicationReady application_;
    testing::FakeViewEnvironment environment_;
    std::vector<std::string> toggled_;
    std::vector<std::string> toggledTwoWay_;

    std::unique_ptr<SyncDiagram> diagram(std::vector<Candidate> candidates, bool actions) {
        SyncDiagram::Action toggle;
        SyncDiagram::Action toggleTwoWay;
        // Without actions both callbacks stay empty, which the diagram shows as disabled rows with
        // no buttons.
        if (actions) {
            toggle = [this](const BrowserApp& a) { toggled_.push_back(a.id); };
            toggleTwoWay = [this](const BrowserApp& a) { toggledTwoWay_.push_back(a.id); };
        }
        auto view = std::make_unique<SyncDiagram>(environment_.browserIcons, BrowserApp::safari(),
                                                  std::move(candidates), toggle, toggleTwoWay, 50, 8);
        view->show();
        // Showing and processing events lays the rows out before any test looks up their parts.
        QApplication::processEvents();
        return view;
    }

    // Finds the row widget named "row-" plus the browser id, then its child by object name; it
    // returns null when either is missing.
    static QWidget* part(QWidget& diagram, const std::string& row, const char* name) {
        auto* rowWidget = diagram.findChild<QWidget*>(QString::fromStdString("row-" + row));
        return rowWidget == nullptr ? nullptr : rowWidget->findChild<QWidget*>(QString::fromLatin1(name));
    }
};

TEST_F(SyncDiagramTest, WithoutActionsNoRowCanBeChosenAndNoneHasButtons) {
    std::vector<Candidate> candidates = rows(2);
    candidates[0].twoWay = Look::off;
    std::unique_ptr<SyncDiagram> view = diagram(candidates, false);
    auto* main = qobject_cast<QAbstractButton*>(part(*view, "chrome", "mainButton"));
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(main->isEnabled());
    EXPECT_EQ(part(*view, "chrome", "twoWayButton"), nullptr);
    EXPECT_EQ(part(*view, "chrome", "selectionMark"), nullptr);
    // Two rows keep the 140 minimum height.
    EXPECT_EQ(view->height(), 140);
    EXPECT_EQ(view->width(), 520);
}

TEST_F(SyncDiagramTest, TheNameAndTheMarkEachChooseOnceAndTheTwoWayButtonItsOwn) {
    std::vector<Candidate> candidates = rows(2, false);
    // An unavailable look still gets an enabled two-way button, which carries a tooltip explaining
    // when two-way sync works.
    candidates[0].twoWay = Look::unavailable;
    std::unique_ptr<SyncDiagram> view = diagram(candidates, true);
    QTest::mouseClick(part(*view, "chrome", "mainButton"), Qt::LeftButton);
    QTest::mouseClick(part(*view, "chrome", "selectionMark"), Qt::LeftButton);
    EXPECT_EQ(toggled_, (std::vector<std::string>{"chrome", "chrome"}));
    auto* twoWay = qobject_cast<QAbstractButton*>(part(*view, "chrome", "twoWayButton"));
    ASSERT_NE(twoWay, nullptr);
    EXPECT_TRUE(twoWay->isEnabled());
    EXPECT_TRUE(twoWay->toolTip().contains(QStringLiteral("Two-way sync works when the reference is Chrome")));
    QTest::mouseClick(twoWay, Qt::LeftButton);
    EXPECT_EQ(toggledTwoWay_, std::vector<std::string>{"chrome"});
    // A candidate without a look has no two-way button.
    EXPECT_EQ(part(*view, "brave", "twoWayButton"), nullptr);
    EXPECT_NE(part(*view, "brave", "selectionMark"), nullptr);
}

TEST_F(SyncDiagramTest, AChosenTwoWayRowsArrowheadIsDrawnViolet) {
    std::unique_ptr<SyncDiagram> view = diagram({{app("chrome"), true, {}, Look::on}}, true);
    QImage image = view->grab().toImage();
    // The head of the only row's arrow spans x 108 to 118 at mid-height, after the 150 of the card.
    const QColor pixel = image.pixelColor(QPoint(150 + 114, 70) * image.devicePixelRatio());
    const QColor violet = ui::Color::twoWay(view->palette());
    // A tolerance of 30 per channel allows for antialiasing at the sampled point.
    EXPECT_NEAR(pixel.red(), violet.red(), 30);
    EXPECT_NEAR(pixel.green(), violet.green(), 30);
    EXPECT_NEAR(pixel.blue(), violet.blue(), 30);
}

TEST_F(SyncDiagramTest, ABrowserCardCallsItsActionAndKeepsLongNamesToTwoLines) {
    int clicks = 0;
    BrowserApp longName = app("chrome");
    longName.name = "A browser whose name is far too long to stand on one line of a card";
    BrowserCard card(environment_.browserIcons, longName, true, [&] { ++clicks; });
    // Sizing to heightForWidth at 140 makes the long name wrap as it would in the diagram.
    card.resize(140, card.heightForWidth(140));
    card.show();
    QApplication::processEvents();
    QTest::mouseClick(&card, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(card.isSelected());
    EXPECT_GE(card.height(), BrowserCard::minimumHeight);
    auto* name = card.findChild<QWidget*>(QStringLiteral("name"));
    ASSERT_NE(name, nullptr);
    // The name label is at most two line spacings high, so longer text is cut rather than growing
    // the card.
    EXPECT_LE(name->height(), 2 * QFontMetrics(name->font()).lineSpacing());
}

}  // namespace
}  // namespace quendral
