/*
 * Checks that TerminationSignals delivers SIGTERM and SIGINT to its callback from the Qt event
 * loop rather than inside the signal handler. It also checks that a second object is refused while
 * one exists, and that the earlier SIGTERM handling comes back once the object is destroyed.
 */
#include "platform/termination_signals.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <stdexcept>
#include <vector>

#include "tests/support/platform/qt_application.h"

namespace quendral {
namespace {

TEST(TerminationSignalsTest, TerminateAndInterruptArriveOnTheEventLoopAndTheOldHandlingComesBack) {
    testing::ensureQtApplication();
    struct sigaction before = {};
    ::sigaction(SIGTERM, nullptr, &before);
    std::vector<int> received;
    {
        TerminationSignals signals([&](int signal) { received.push_back(signal); });
        ::raise(SIGTERM);
        ::raise(SIGINT);
        EXPECT_TRUE(received.empty());  // not inside the handler
        ASSERT_TRUE(testing::processEventsUntil([&] { return received.size() == 2; }));
        EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT}));
        // A second object while the first still exists throws std::logic_error.
        EXPECT_THROW(TerminationSignals([](int) {}), std::logic_error);
    }
    struct sigaction after = {};
    ::sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    // Another may be made once the first is gone.
    TerminationSignals again([](int) {});
}

}  // namespace
}  // namespace quendral
