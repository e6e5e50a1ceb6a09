// Where the menu panel opens beside the tray icon, and the menu window's size
// while it is minimised.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/shell/menu_panel.h"
#include "tests/support/ui/widget_application.h"

namespace quendral {
namespace {

struct PlacementCase {
    const char* name;
    QRect icon;
    QPoint expected;
};

TEST(MenuPanelTest, OpensUnderTheIconOrAboveItAndStaysOnTheScreen) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize panel(380, 500);
    std::vector<PlacementCase> cases{
        {"top bar, middle", QRect(1000, 0, 24, 24), QPoint(821, 28)},
        {"top bar, right corner", QRect(1890, 0, 24, 24), QPoint(1540, 28)},
        {"top bar, left corner", QRect(2, 0, 24, 24), QPoint(0, 28)},
        {"bottom panel", QRect(1000, 1050, 24, 30), QPoint(821, 546)},
        {"bottom panel, right corner", QRect(1890, 1050, 24, 30), QPoint(1540, 546)},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MenuPanel::position(c.icon, panel, screen), c.expected);
    }
}

TEST(MenuPanelTest, APanelTallerThanTheScreenStartsAtItsTop) {
    const QRect screen(0, 40, 800, 600);  // below a top panel of 40 pixels
    EXPECT_EQ(MenuPanel::position(QRect(400, 640, 20, 20), QSize(380, 900), screen), QPoint(219, 40));
}

TEST(MenuPanelTest, ASecondScreenIsMeasuredFromItsOwnCorner) {
    const QRect screen(1920, 0, 1280, 1024);
    EXPECT_EQ(MenuPanel::position(QRect(3150, 0, 24, 24), QSize(380, 500), screen), QPoint(2820, 28));
}

// Qt's X11 platform restores a minimised window whose size changes, over the
// user's work (what the window manager then does is the process tests'):
// content that grows while the menu window is minimised leaves its size
// alone, and the window fits the content again once restored.
TEST(MenuPanelTest, WhileMinimizedGrowingContentLeavesTheWindowsSizeAlone) {
    testing::ensureWidgetApplication();
    auto* content = new QWidget;
    content->setMinimumSize(200, 100);
    MenuPanel window(content);
    window.showAsWindowMinimized();
    ASSERT_TRUE(window.isMinimized());
    const QSize minimized = window.size();
    EXPECT_GE(minimized.width(), 200) << "sized for its content before it shows";
    EXPECT_GE(minimized.height(), 100);

    content->setMinimumSize(minimized + QSize(200, 200));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(window.width(), minimized.width());
    EXPECT_EQ(window.height(), minimized.height());

    window.showAsWindow();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(window.isMinimized());
    EXPECT_GE(window.width(), minimized.width() + 200) << "restored, it fits its content";
    EXPECT_GE(window.height(), minimized.height() + 200);
}

}  // namespace
}  // namespace quendral
