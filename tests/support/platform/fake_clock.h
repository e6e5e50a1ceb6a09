#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/clock.h"

namespace quendral::testing {

// Clocks that move only when a test says so. Timers fire inline, in the order
// they fall due, while the clocks advance.
class FakeClock final : public Clock {
public:
    std::chrono::system_clock::time_point wallTime() const override;
    Duration elapsed(ClockKind kind) const override;
    Timer schedule(ClockKind kind, Duration delay, std::function<void()> fire) override;

    // The computer is awake for `duration`: both clocks and the calendar advance.
    void advance(Duration duration);
    // The computer sleeps for `duration`: only the continuous clock and the
    // calendar advance; its timers that fell due fire on waking.
    void sleep(Duration duration);

    // The user sets the calendar clock: only the wall time jumps.
    void setWallTime(std::chrono::system_clock::time_point time) { wall_ = time; }

    // The delays still waiting on a clock (cancelled timers are not), measured
    // from now, soonest first.
    std::vector<Duration> waiting(ClockKind kind) const;

private:
    struct Scheduled {
        ClockKind kind;
        Duration due;
        std::uint64_t order;
        std::shared_ptr<TimerTask> task;
    };

    // The index of the timer due soonest within `limit` from now, or -1.
    // Drops cancelled timers first.
    std::ptrdiff_t nextDue(Duration limit);

    Duration awake_{std::chrono::hours(1)};
    Duration continuous_{std::chrono::hours(2)};
    std::chrono::system_clock::time_point wall_{std::chrono::sys_days{std::chrono::year{2025} / 3 / 14}};
    std::vector<Scheduled> timers_;
    std::uint64_t scheduled_ = 0;
};

}  // namespace quendral::testing
