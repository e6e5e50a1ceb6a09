/*
 * Checks RefreshCoalescer: any number of schedule() calls made in one event-loop turn lead to a
 * single run of its callback at the next turn. flush() runs a pending refresh at once, cancels the
 * queued one, and reports whether it ran. The fixture counts runs in refreshes_, which changes
 * only through processEvents or flush.
 */
#include "app/ui/refresh_coalescer.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "tests/support/ui/widget_application.h"

namespace quendral::ui {
namespace {

class RefreshCoalescerTest : public ::testing::Test {
protected:
    testing::WidgetApplicationReady application_;
    int refreshes_ = 0;
    // Declared after refreshes_, so the counter exists before the callback can run.
    RefreshCoalescer coalescer_{[this] { ++refreshes_; }};
};

TEST_F(RefreshCoalescerTest, ManyNoticesInOneTurnGiveOneRefreshAtTheNextTurn) {
    coalescer_.schedule();
    coalescer_.schedule();
    coalescer_.schedule();
    EXPECT_EQ(refreshes_, 0);
    EXPECT_TRUE(coalescer_.isPending());
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes_, 1);
    QCoreApplication::processEvents();
    // A second turn with nothing scheduled adds nothing.
    EXPECT_EQ(refreshes_, 1);

    coalescer_.schedule();
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes_, 2);
}

TEST_F(RefreshCoalescerTest, AFlushRefreshesNowAndTheScheduledTurnDoesNothing) {
    coalescer_.flush();
    // With nothing pending, flush does not call the callback.
    EXPECT_EQ(refreshes_, 0);
    coalescer_.schedule();
    coalescer_.flush();
    EXPECT_EQ(refreshes_, 1);
    QCoreApplication::processEvents();
    // The turn scheduled before the flush no longer runs the callback.
    EXPECT_EQ(refreshes_, 1);
}

TEST_F(RefreshCoalescerTest, AFlushSaysWhetherItRefreshed) {
    EXPECT_FALSE(coalescer_.flush());
    coalescer_.schedule();
    EXPECT_TRUE(coalescer_.flush());
    EXPECT_FALSE(coalescer_.flush());
}

}  // namespace
}  // namespace quendral::ui
