#pragma once

#include <chrono>
#include <functional>

#include <QDBusConnection>
#include <QObject>

#include "platform/clock.h"
#include "platform/wake_observer.h"

namespace quendral {

// Wakes from logind's PrepareForSleep(false) on the system bus. Where no
// logind answers (containers, no system bus), it looks at the two clocks
// every `interval` instead: when the continuous clock has run more than
// `threshold` ahead of the awake one since the last look, the computer slept.
class SystemWakeObserver final : public QObject, public WakeObserver {
    Q_OBJECT

public:
    enum class Source { none, logind, clocks };

    static constexpr std::chrono::seconds defaultInterval{30};
    static constexpr std::chrono::seconds threshold{5};

    explicit SystemWakeObserver(Clock& clock, const QDBusConnection& systemBus = QDBusConnection::systemBus(),
                                Clock::Duration interval = defaultInterval);
    ~SystemWakeObserver() override;

    void setOnWake(std::function<void()> onWake) override { onWake_ = std::move(onWake); }

    // Starts observing (once). Whether logind is there is learnt without
    // blocking; until then, and for good without it, nothing or the clocks.
    void start();
    Source source() const { return source_; }

private slots:
    void prepareForSleep(bool starting);

private:
    void useClocks();
    void lookAtClocks();
    Clock::Duration timeAsleep() const;
    void woke();

    Clock& clock_;
    QDBusConnection bus_;
    Clock::Duration interval_;
    Source source_ = Source::none;
    bool started_ = false;
    Clock::Duration lastTimeAsleep_{};
    Timer look_;
    std::function<void()> onWake_;
};

}  // namespace quendral
