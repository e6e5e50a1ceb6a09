/*
 * Checks that SetupWindow builds its SetupView through the factory lambda, which counts each call
 * in made_ and passes the one fake model as both model arguments. While the window stays open,
 * showing it again reuses the same view. After a close, it builds a fresh view, and the old one is
 * gone once deferred deletes run. The window also takes the view's heightForWidth at
 * SetupView::viewWidth, and when that exceeds the screen, the content scrolls inside a capped
 * window.
 */
#include "app/setup/setup_window.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>

#include <gtest/gtest.h>

#include "tests/support/setup/fake_setup_model.h"
#include "tests/support/ui/fake_view_environment.h"
#include "tests/support/ui/widget_application.h"

namespace quendral {
namespace {

class SetupWindowTest : public ::testing::Test {
protected:
    testing::WidgetApplicationReady application_;
    testing::FakeSetupModel model_;
    testing::FakeViewEnvironment environment_;
    int made_ = 0;
    // Declared after model_, environment_ and made_, so those exist when the constructor reads
    // environment_.activation and whenever the factory later runs.
    SetupWindow window_{[this] {
                            ++made_;
                            return new SetupView(model_, model_, environment_.environment(), false, {});
                        },
                        environment_.activation};

    // Every test starts with one installed browser; the tall-step test replaces this with eight.
    void SetUp() override { model_.install({"chrome"}); }

    // The window takes the new height of its content on the turn after the content changed.
    void settle() {
        QApplication::processEvents();
        QApplication::processEvents();
        // processEvents does not deliver DeferredDelete, so views dropped with deleteLater are
        // only destroyed here; the single-child check after a close relies on this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(SetupWindowTest, ShownAgainOnScreenItKeepsTheProgressAndHiddenItStartsOver) {
    window_.showWindow();
    settle();
    EXPECT_TRUE(window_.isVisible());
    EXPECT_EQ(window_.windowTitle(), QStringLiteral("Set Up Quendral"));
    EXPECT_EQ(window_.width(), SetupView::viewWidth);
    EXPECT_EQ(window_.minimumSize(), window_.maximumSize()) << "not resizable";
    ASSERT_NE(window_.view(), nullptr);
    EXPECT_EQ(window_.view()->state().step, SetupState::Step::welcome);
    window_.view()->advance();
    settle();
    ASSERT_EQ(window_.view()->state().step, SetupState::Step::reference);

    window_.showWindow();
    settle();
    EXPECT_EQ(made_, 1);
    EXPECT_EQ(window_.view()->state().step, SetupState::Step::reference);
    // Each showWindow call activates the window, even when it is already on screen, so two calls
    // give two activations.
    EXPECT_EQ(environment_.activation.activated.size(), 2u);

    window_.close();
    window_.showWindow();
    settle();
    EXPECT_EQ(made_, 2);
    EXPECT_EQ(window_.view()->state().step, SetupState::Step::welcome);
    // The first view was deleted after the close, so only the second remains as a child.
    EXPECT_EQ(window_.findChildren<SetupView*>().size(), 1);
}

TEST_F(SetupWindowTest, TheWindowTakesTheHeightOfTheStepOnScreen) {
    window_.showWindow();
    settle();
    const int welcome = window_.height();
    EXPECT_EQ(welcome, window_.view()->heightForWidth(SetupView::viewWidth));
    window_.view()->advance();
    settle();
    EXPECT_EQ(window_.height(), window_.view()->heightForWidth(SetupView::viewWidth));
    EXPECT_NE(window_.height(), welcome);
}

TEST_F(SetupWindowTest, AStepTallerThanTheScreenScrollsInsideTheWindow) {
    // Eight installed and chosen browsers against a Safari reference make the connect step taller
    // than the available screen height.
    model_.install({"chrome", "chrome-beta", "chrome-dev", "brave", "edge", "vivaldi", "chromium", "opera"});
    model_.referenceValue = SyncReference::safari();
    model_.chosenBrowsersValue = std::vector<std::string>{"chrome", "chrome-beta", "chrome-dev", "brave",
                                                         "edge",   "vivaldi",     "chromium",   "opera"};
    window_.showWindow();
    settle();
    window_.view()->advance();
    // Two advances go from welcome through reference to connect.
    window_.view()->advance();
    settle();
    ASSERT_EQ(window_.view()->state().step, SetupState::Step::connect);
    const int content = window_.view()->heightForWidth(SetupView::viewWidth);
    const int screen = window_.screen()->availableGeometry().height();
    ASSERT_GT(content, screen);
    EXPECT_LT(window_.height(), screen);
    // The window is capped below the screen, while the view inside the scroll area keeps its full
    // content height.
    EXPECT_EQ(window_.view()->height(), content);
    auto* scroll = window_.findChild<QScrollArea*>(QStringLiteral("setupScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // Back to a short step: the window fits it again, without a scroll bar.
    window_.view()->back();
    settle();
    EXPECT_EQ(window_.height(), window_.view()->heightForWidth(SetupView::viewWidth));
    EXPECT_EQ(window_.width(), SetupView::viewWidth);
}

}  // namespace
}  // namespace quendral
