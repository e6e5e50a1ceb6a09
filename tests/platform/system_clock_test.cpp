#include "platform/system_clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <optional>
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

struct PlannedTimer {
    ClockKind kind;
    std::chrono::milliseconds delay;
    std::string name;
};

// Latest due first, so that each new timer becomes the earliest of its clock,
// and the clocks alternate, so that firing one clock's due timers before the
// other's would show.
const std::vector<PlannedTimer> plannedTimers{
    {ClockKind::awake, 8ms, "awake 8"},
    {ClockKind::continuous, 6ms, "continuous 6"},
    {ClockKind::awake, 4ms, "awake 4"},
    {ClockKind::continuous, 2ms, "continuous 2"},
    {ClockKind::awake, 0ms, "awake 0"},
};
constexpr std::chrono::milliseconds plannedGap = 2ms;
constexpr std::chrono::milliseconds plannedLast = 8ms;

// Schedules the planned timers, recording each name in `fired` as it fires.
// A pause of the test between two schedule calls longer than the gap between
// their delays would change which falls due first; such a try says nothing
// about order, so its timers are cancelled and it starts again. Returns the
// awake time when scheduling ended, or nothing when every try was disturbed.
std::optional<Clock::Duration> schedulePlannedTimers(SystemClock& clock, std::vector<std::string>& fired) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::vector<Timer> timers;
        Clock::Duration start = clock.elapsed(ClockKind::awake);
        for (const PlannedTimer& planned : plannedTimers) {
            timers.push_back(clock.schedule(planned.kind, planned.delay, [&fired, name = planned.name] {
                fired.push_back(name);
            }));
        }
        Clock::Duration end = clock.elapsed(ClockKind::awake);
        if (end - start < plannedGap) return end;
        for (Timer& timer : timers) timer.cancel();
    }
    return std::nullopt;
}

TEST_F(SystemClockTest, TimersOfBothClocksFireOnceInTheOrderTheyFallDue) {
    const std::vector<std::string> dueOrder{"awake 0", "continuous 2", "awake 4", "continuous 6", "awake 8"};
    // On time, each timerfd wakes the loop for its earliest timer; late, the
    // loop finds every timer of both clocks due at once.
    for (bool loopComesLate : {false, true}) {
        SCOPED_TRACE(loopComesLate ? "the event loop comes late" : "the event loop waits");
        SystemClock clock;
        std::vector<std::string> fired;
        std::optional<Clock::Duration> scheduled = schedulePlannedTimers(clock, fired);
        if (!scheduled) GTEST_SKIP() << "the machine never let five timers be scheduled within " << plannedGap.count() << " ms";
        if (loopComesLate) {
            // Keeps the event loop away until the last timer is due.
            while (clock.elapsed(ClockKind::awake) < *scheduled + plannedLast) std::this_thread::sleep_for(1ms);
        }
        ASSERT_TRUE(testing::processEventsUntil([&] { return fired.size() >= dueOrder.size(); }));
        // A timer firing twice would be seen on the next pass of the loop.
        QCoreApplication::processEvents();
        EXPECT_EQ(fired, dueOrder);
    }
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
