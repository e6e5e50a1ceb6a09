#pragma once

#include <chrono>
#include <functional>

namespace quendral {

// The two clocks the application times with.
enum class ClockKind {
    awake,       // stops while the computer sleeps (CLOCK_MONOTONIC): request time-outs
    continuous,  // keeps running while it sleeps (CLOCK_BOOTTIME): retries that wait for the world
};

// Time as the application sees it, injected so that tests control it.
class Clock {
public:
    using Duration = std::chrono::nanoseconds;

    virtual ~Clock() = default;

    // The calendar time, for timestamps shown or stored.
    virtual std::chrono::system_clock::time_point wallTime() const = 0;
    // The time on one clock since an arbitrary origin.
    virtual Duration elapsed(ClockKind kind) const = 0;
    // Runs `fire` once, on the thread that owns the clock, when `delay` has
    // passed on that clock. Timers are never cancelled: `fire` checks whether
    // it still has something to do.
    virtual void schedule(ClockKind kind, Duration delay, std::function<void()> fire) = 0;
};

}  // namespace quendral
