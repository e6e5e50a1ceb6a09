#include "platform/system_clock.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <stdexcept>
#include <system_error>

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>

namespace quendral {

namespace {

clockid_t clockID(ClockKind kind) {
    return kind == ClockKind::awake ? CLOCK_MONOTONIC : CLOCK_BOOTTIME;
}

Clock::Duration readClock(ClockKind kind) {
    timespec now{};
    ::clock_gettime(clockID(kind), &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// How far the continuous clock is ahead of the awake one: the time spent
// asleep. Read between two readings of the awake clock, keeping the closest
// of a few tries, so that a pause between readings hardly skews it.
Clock::Duration timeAsleep() {
    Clock::Duration asleep{};
    Clock::Duration closest = Clock::Duration::max();
    for (int attempt = 0; attempt < 3; ++attempt) {
        Clock::Duration before = readClock(ClockKind::awake);
        Clock::Duration continuous = readClock(ClockKind::continuous);
        Clock::Duration after = readClock(ClockKind::awake);
        if (after - before < closest) {
            closest = after - before;
            asleep = continuous - (before + (after - before) / 2);
        }
    }
    return asleep;
}

// Cancelled timers wait in the map until they come first, so that cancelling
// needs no way back to the clock.
template <typename Due>
void dropCancelled(Due& due) {
    while (!due.empty() && due.begin()->second->done()) due.erase(due.begin());
}

timespec toTimespec(Clock::Duration time) {
    // An all-zero value would disarm the timer instead of firing it.
    if (time <= Clock::Duration::zero()) time = Clock::Duration(1);
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time);
    return timespec{static_cast<time_t>(seconds.count()), static_cast<long>((time - seconds).count())};
}

}  // namespace

SystemClock::SystemClock() {
    // Without an event loop on this thread no timer would ever fire.
    if (QAbstractEventDispatcher::instance() == nullptr) {
        throw std::logic_error("SystemClock needs a thread with a Qt event loop (create the QCoreApplication first)");
    }
    for (ClockKind kind : {ClockKind::awake, ClockKind::continuous}) {
        Timers& entry = timers(kind);
        entry.kind = kind;
        entry.fd = ::timerfd_create(clockID(kind), TFD_NONBLOCK | TFD_CLOEXEC);
        if (entry.fd < 0) throw std::system_error(errno, std::generic_category(), "timerfd_create");
        entry.notifier = std::make_unique<QSocketNotifier>(entry.fd, QSocketNotifier::Read);
        QObject::connect(entry.notifier.get(), &QSocketNotifier::activated, [this] { fireDue(); });
    }
}

SystemClock::~SystemClock() {
    for (Timers& entry : timers_) {
        entry.notifier.reset();
        if (entry.fd >= 0) ::close(entry.fd);
    }
}

std::chrono::system_clock::time_point SystemClock::wallTime() const {
    return std::chrono::system_clock::now();
}

Clock::Duration SystemClock::elapsed(ClockKind kind) const {
    return readClock(kind);
}

Timer SystemClock::schedule(ClockKind kind, Duration delay, std::function<void()> fire) {
    Timers& entry = timers(kind);
    Duration deadline = readClock(kind) + std::max(delay, Duration::zero());
    bool earliest = entry.due.empty() || deadline < entry.due.begin()->first.first;
    auto task = std::make_shared<TimerTask>(std::move(fire));
    entry.due.emplace(std::make_pair(deadline, scheduled_++), task);
    if (earliest) arm(entry);
    return Timer(task);
}

SystemClock::Timers& SystemClock::timers(ClockKind kind) {
    return timers_[kind == ClockKind::awake ? 0 : 1];
}

void SystemClock::fireDue() {
    for (Timers& entry : timers_) {
        std::uint64_t expirations = 0;
        [[maybe_unused]] auto ignored = ::read(entry.fd, &expirations, sizeof expirations);
    }
    // Once a pass: the time asleep changes only across a suspend.
    const Duration asleep = timeAsleep();
    // One at a time: a timer may schedule or cancel others.
    while (Timers* entry = earliestDue(asleep)) {
        std::shared_ptr<TimerTask> task = std::move(entry->due.begin()->second);
        entry->due.erase(entry->due.begin());
        task->run();
    }
    for (Timers& entry : timers_) arm(entry);
}

SystemClock::Timers* SystemClock::earliestDue(Duration asleep) {
    Timers* earliest = nullptr;
    // Due times on the awake clock's scale, then order of scheduling.
    std::pair<Duration, std::uint64_t> earliestKey{};
    for (Timers& entry : timers_) {
        dropCancelled(entry.due);
        if (entry.due.empty()) continue;
        auto [deadline, order] = entry.due.begin()->first;
        if (deadline > readClock(entry.kind)) continue;
        std::pair<Duration, std::uint64_t> key{entry.kind == ClockKind::continuous ? deadline - asleep : deadline, order};
        if (earliest == nullptr || key < earliestKey) {
            earliest = &entry;
            earliestKey = key;
        }
    }
    return earliest;
}

void SystemClock::arm(Timers& entry) {
    dropCancelled(entry.due);
    itimerspec setting{};
    if (!entry.due.empty()) setting.it_value = toTimespec(entry.due.begin()->first.first);
    ::timerfd_settime(entry.fd, TFD_TIMER_ABSTIME, &setting, nullptr);
}

}  // namespace quendral
