#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "platform/clock.h"

class QSocketNotifier;

namespace quendral {

// The real clocks: CLOCK_MONOTONIC (stops during suspend) and CLOCK_BOOTTIME
// (counts it). Each clock has one timerfd armed for its earliest timer, so
// timers fire exactly when due, with no added slack. Timers of both clocks
// fire in the order they fell due, also when the event loop comes late and
// finds several due at once. Create and use it on a thread that runs a Qt
// event loop (the main thread); elsewhere the constructor throws
// std::logic_error.
class SystemClock final : public Clock {
public:
    SystemClock();
    ~SystemClock() override;
    SystemClock(const SystemClock&) = delete;
    SystemClock& operator=(const SystemClock&) = delete;

    std::chrono::system_clock::time_point wallTime() const override;
    Duration elapsed(ClockKind kind) const override;
    Timer schedule(ClockKind kind, Duration delay, std::function<void()> fire) override;

private:
    struct Timers {
        ClockKind kind = ClockKind::awake;
        int fd = -1;
        std::unique_ptr<QSocketNotifier> notifier;
        // Due time and order of scheduling, so equal times fire in that order.
        std::map<std::pair<Duration, std::uint64_t>, std::shared_ptr<TimerTask>> due;
    };

    Timers& timers(ClockKind kind);
    // Runs every due timer of both clocks, the one that fell due first first.
    void fireDue();
    // The clock whose earliest timer fell due first, or null when none is due;
    // `asleep` puts the continuous clock's due times on the awake clock's scale.
    Timers* earliestDue(Duration asleep);
    // Arms the timerfd for the earliest timer not cancelled, dropping those before it.
    void arm(Timers& timers);

    std::array<Timers, 2> timers_;
    std::uint64_t scheduled_ = 0;
};

}  // namespace quendral
