#include "platform/system_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/platform/qt_application.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;

class SystemClockTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureQtApplication(); }
};

TEST_F(SystemClockTest, TimersOfBothClocksFireOnceInTheOrderTheyFallDue) {
    SystemClock clock;
    std::vector<std::string> fired;
    clock.schedule(ClockKind::continuous, 6ms, [&] { fired.push_back("continuous 6"); });
    clock.schedule(ClockKind::awake, 4ms, [&] { fired.push_back("awake 4"); });
    clock.schedule(ClockKind::awake, 1ms, [&] { fired.push_back("awake 1"); });
    clock.schedule(ClockKind::awake, 0ms, [&] { fired.push_back("awake 0"); });
    ASSERT_TRUE(testing::processEventsUntil([&] { return fired.size() == 4; }));
    EXPECT_EQ(fired, (std::vector<std::string>{"awake 0", "awake 1", "awake 4", "continuous 6"}));
}

TEST_F(SystemClockTest, ATimerFiresNoEarlierThanItsDelayOnItsClock) {
    SystemClock clock;
    for (ClockKind kind : {ClockKind::awake, ClockKind::continuous}) {
        Clock::Duration start = clock.elapsed(kind);
        Clock::Duration firedAt{};
        clock.schedule(kind, 3ms, [&] { firedAt = clock.elapsed(kind); });
        ASSERT_TRUE(testing::processEventsUntil([&] { return firedAt != Clock::Duration{}; }));
        EXPECT_GE(firedAt - start, 3ms);
    }
}

TEST_F(SystemClockTest, ATimerMayScheduleAnother) {
    SystemClock clock;
    int fired = 0;
    clock.schedule(ClockKind::continuous, 1ms, [&] {
        ++fired;
        clock.schedule(ClockKind::continuous, 1ms, [&] { ++fired; });
    });
    EXPECT_TRUE(testing::processEventsUntil([&] { return fired == 2; }));
}

TEST_F(SystemClockTest, ACancelledTimerNeverFiresAndCancellingTwiceOrLateDoesNothing) {
    SystemClock clock;
    std::vector<std::string> fired;
    Timer first = clock.schedule(ClockKind::awake, 0ms, [&] { fired.push_back("first"); });
    Timer cancelledEarliest = clock.schedule(ClockKind::awake, 1ms, [&] { fired.push_back("cancelled 1"); });
    Timer cancelledContinuous = clock.schedule(ClockKind::continuous, 1ms, [&] { fired.push_back("cancelled 2"); });
    Timer fromInside;
    clock.schedule(ClockKind::awake, 2ms, [&] {
        fired.push_back("second");
        fromInside.cancel();
    });
    fromInside = clock.schedule(ClockKind::awake, 3ms, [&] { fired.push_back("cancelled 3"); });
    clock.schedule(ClockKind::awake, 5ms, [&] { fired.push_back("last awake"); });
    clock.schedule(ClockKind::continuous, 5ms, [&] { fired.push_back("last continuous"); });
    cancelledEarliest.cancel();
    cancelledEarliest.cancel();
    cancelledContinuous.cancel();
    // Each clock fires in order, so a cancelled timer would have fired before its clock's last.
    auto has = [&](const std::string& name) { return std::find(fired.begin(), fired.end(), name) != fired.end(); };
    ASSERT_TRUE(testing::processEventsUntil([&] { return has("last awake") && has("last continuous"); }));
    first.cancel();
    Timer().cancel();
    std::sort(fired.begin(), fired.end());
    EXPECT_EQ(fired, (std::vector<std::string>{"first", "last awake", "last continuous", "second"}));
}

TEST_F(SystemClockTest, TheContinuousClockIsNeverBehindTheAwakeOne) {
    SystemClock clock;
    // CLOCK_BOOTTIME counts what CLOCK_MONOTONIC counts, plus time asleep.
    EXPECT_GE(clock.elapsed(ClockKind::continuous), clock.elapsed(ClockKind::awake));
}

TEST_F(SystemClockTest, AThreadWithoutAnEventLoopIsRefusedRatherThanNeverFiring) {
    bool refused = false;
    std::thread worker([&] {
        try {
            SystemClock clock;
        } catch (const std::logic_error&) {
            refused = true;
        }
    });
    worker.join();
    EXPECT_TRUE(refused);
}

}  // namespace
}  // namespace quendral
