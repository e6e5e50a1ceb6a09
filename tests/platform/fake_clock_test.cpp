/*
 * Tests FakeClock, whose timers run on an awake and a continuous clock. advance moves both clocks
 * and fires due timers in order, while sleep moves only the continuous one. waiting lists the
 * delays still pending on one clock, and cancelling a Timer, even twice or from inside another
 * timer, keeps it from firing.
 */
#include "tests/support/platform/fake_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quendral {
namespace {

using namespace std::chrono_literals;

// The fake's timers are what the hub's and the runner's tests time with.
TEST(FakeClockTest, TimersFireInOrderAndCancelledOnesNeitherFireNorWait) {
    testing::FakeClock clock;
    std::vector<std::string> fired;
    Timer inside;
    // The 1s timer cancels the 2s one while firing, so the 2s one never runs although the same
    // advance passes it.
    clock.schedule(ClockKind::awake, 1s, [&] {
        fired.push_back("1s");
        inside.cancel();
    });
    inside = clock.schedule(ClockKind::awake, 2s, [&] { fired.push_back("2s"); });
    Timer cancelled = clock.schedule(ClockKind::awake, 3s, [&] { fired.push_back("3s"); });
    clock.schedule(ClockKind::continuous, 4s, [&] { fired.push_back("4s"); });
    cancelled.cancel();
    cancelled.cancel();
    // The cancelled 3s timer is gone, and the 4s one is on the continuous clock, so only 1s and 2s
    // wait on the awake clock.
    EXPECT_EQ(clock.waiting(ClockKind::awake), (std::vector<Clock::Duration>{1s, 2s}));

    clock.advance(10s);
    EXPECT_EQ(fired, (std::vector<std::string>{"1s", "4s"}));
    EXPECT_TRUE(clock.waiting(ClockKind::awake).empty());
}

TEST(FakeClockTest, SleepingAdvancesOnlyTheContinuousClock) {
    testing::FakeClock clock;
    int awake = 0;
    int continuous = 0;
    clock.schedule(ClockKind::awake, 1s, [&] { ++awake; });
    clock.schedule(ClockKind::continuous, 1s, [&] { ++continuous; });
    // An hour of sleep fires the continuous timer but leaves the awake timer pending until the
    // clock advances while awake.
    clock.sleep(1h);
    EXPECT_EQ(awake, 0);
    EXPECT_EQ(continuous, 1);
    clock.advance(1s);
    EXPECT_EQ(awake, 1);
}

}  // namespace
}  // namespace quendral
