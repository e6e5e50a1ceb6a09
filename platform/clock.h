#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace quendral {

// The two clocks the application times with.
enum class ClockKind {
    awake,       // stops while the computer sleeps (CLOCK_MONOTONIC): request time-outs
    continuous,  // keeps running while it sleeps (CLOCK_BOOTTIME): retries that wait for the world
};

// A timer's function, held by the clock until it fires or is cancelled.
// Clock implementations keep one per timer and call run() when it is due.
class TimerTask {
public:
    explicit TimerTask(std::function<void()> fire) : fire_(std::move(fire)) {}

    // Runs the function unless cancelled; at most once.
    void run() {
        std::function<void()> fire = std::exchange(fire_, nullptr);
        if (fire) fire();
    }
    // Drops the function at once, so whatever it holds is released now.
    void cancel() { fire_ = nullptr; }
    // Whether nothing is left to run: cancelled, or already run.
    bool done() const { return !fire_; }

private:
    std::function<void()> fire_;
};

// What Clock::schedule returns: cancel() stops the timer from firing. Copies
// refer to the same timer. Dropping a handle leaves the timer scheduled, so a
// caller with no use for cancelling may ignore it. Use it on the clock's
// thread; it may outlive the timer and the clock.
class Timer {
public:
    Timer() = default;  // no timer: cancel() does nothing
    explicit Timer(std::weak_ptr<TimerTask> task) : task_(std::move(task)) {}

    // Idempotent; after it, the timer never fires. Does nothing once it has fired.
    void cancel() {
        if (std::shared_ptr<TimerTask> task = task_.lock()) task->cancel();
        task_.reset();
    }

private:
    std::weak_ptr<TimerTask> task_;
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
    // passed on that clock, unless the returned timer is cancelled first.
    virtual Timer schedule(ClockKind kind, Duration delay, std::function<void()> fire) = 0;
};

}  // namespace quendral
