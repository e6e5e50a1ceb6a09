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
        QObject::connect(entry.notifier.get(), &QSocketNotifier::activated, [this, &entry] { fireDue(entry); });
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

void SystemClock::fireDue(Timers& entry) {
    std::uint64_t expirations = 0;
    [[maybe_unused]] auto ignored = ::read(entry.fd, &expirations, sizeof expirations);
    // One at a time: a timer may schedule others, which then join the map.
    while (!entry.due.empty() && entry.due.begin()->first.first <= readClock(entry.kind)) {
        std::shared_ptr<TimerTask> task = std::move(entry.due.begin()->second);
        entry.due.erase(entry.due.begin());
        task->run();
    }
    arm(entry);
}

void SystemClock::arm(Timers& entry) {
    // Cancelled timers wait in the map until they come first, so that
    // cancelling needs no way back to the clock.
    while (!entry.due.empty() && entry.due.begin()->second->done()) entry.due.erase(entry.due.begin());
    itimerspec setting{};
    if (!entry.due.empty()) setting.it_value = toTimespec(entry.due.begin()->first.first);
    ::timerfd_settime(entry.fd, TFD_TIMER_ABSTIME, &setting, nullptr);
}

}  // namespace quendral
