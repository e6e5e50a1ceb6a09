/*
 * Keeps an awake clock, a continuous clock and a wall time as plain values, and runs timers inline
 * while a test moves them. schedule stores each timer with its due point on its own clock and a
 * sequence number. advance asks nextDue for the soonest timer within the span left, moves all
 * three values up to it, runs it, and repeats. sleep moves only the continuous clock and wall
 * time, then advances by zero so overdue timers fire.
 */
#include "tests/support/platform/fake_clock.h"

#include <algorithm>

namespace quendral::testing {

std::chrono::system_clock::time_point FakeClock::wallTime() const {
    return wall_;
}

Clock::Duration FakeClock::elapsed(ClockKind kind) const {
    return kind == ClockKind::awake ? awake_ : continuous_;
}

Timer FakeClock::schedule(ClockKind kind, Duration delay, std::function<void()> fire) {
    auto task = std::make_shared<TimerTask>(std::move(fire));
    // A negative delay counts as zero, and the running number breaks ties between timers due at
    // the same point.
    timers_.push_back(Scheduled{kind, elapsed(kind) + std::max(delay, Duration::zero()), scheduled_++, task});
    return Timer(task);
}

void FakeClock::advance(Duration duration) {
    Duration left = duration;
    // nextDue is asked again after each run, so a timer that a fired task schedules inside the
    // remaining span also fires: advance(10s) with a 3s timer that schedules 5s more runs both and
    // leaves 2s.
    for (std::ptrdiff_t index = nextDue(left); index >= 0; index = nextDue(left)) {
        Scheduled timer = std::move(timers_[static_cast<std::size_t>(index)]);
        // The timer is moved out and erased before it runs, since its task may push new timers
        // into timers_.
        timers_.erase(timers_.begin() + index);
        // Clamped at zero, so a continuous timer left overdue by sleep (due at −6s) runs without
        // moving any clock back.
        Duration step = std::max(timer.due - elapsed(timer.kind), Duration::zero());
        awake_ += step;
        continuous_ += step;
        wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(step);
        left -= step;
        timer.task->run();
    }
    awake_ += left;
    continuous_ += left;
    wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(left);
}

void FakeClock::sleep(Duration duration) {
    continuous_ += duration;
    wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(duration);
    // Only continuous timers can have fallen due here, because awake_ did not move.
    advance(Duration::zero());
}

std::vector<Clock::Duration> FakeClock::waiting(ClockKind kind) const {
    std::vector<Duration> delays;
    for (const Scheduled& timer : timers_) {
        if (timer.kind == kind && !timer.task->done()) delays.push_back(timer.due - elapsed(kind));
    }
    std::sort(delays.begin(), delays.end());
    return delays;
}

std::ptrdiff_t FakeClock::nextDue(Duration limit) {
    // Cancelled timers are removed here, so advance never runs them.
    std::erase_if(timers_, [](const Scheduled& timer) { return timer.task->done(); });
    std::ptrdiff_t best = -1;
    std::tuple<Duration, std::uint64_t> bestKey{};
    for (std::size_t i = 0; i < timers_.size(); ++i) {
        const Scheduled& timer = timers_[i];
        std::tuple<Duration, std::uint64_t> key{timer.due - elapsed(timer.kind), timer.order};
        // A timer beyond the span left is skipped, but an overdue one, with a negative key, still
        // counts.
        if (std::get<0>(key) > limit) continue;
        if (best < 0 || key < bestKey) {
            best = static_cast<std::ptrdiff_t>(i);
            bestKey = key;
        }
    }
    return best;
}

}  // namespace quendral::testing
