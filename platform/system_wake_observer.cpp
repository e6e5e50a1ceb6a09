/*
 * Reports waking from sleep, choosing its source once in start. If the system bus names an owner
 * for logind, the PrepareForSleep signal drives it; otherwise a repeating timer on the continuous
 * clock compares the two clocks. The owner query is asynchronous, so until its reply arrives
 * source_ stays none and no wake is reported.
 */
#include "platform/system_wake_observer.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace quendral {
namespace {

const QString login = QStringLiteral("org.freedesktop.login1");
const QString loginPath = QStringLiteral("/org/freedesktop/login1");
const QString loginManager = QStringLiteral("org.freedesktop.login1.Manager");

// Asking the bus who owns a name needs no more than this.
constexpr int answerLimitMilliseconds = 5000;

}  // namespace

SystemWakeObserver::SystemWakeObserver(Clock& clock, const QDBusConnection& systemBus, Clock::Duration interval)
    : clock_(clock), bus_(systemBus), interval_(interval) {}

SystemWakeObserver::~SystemWakeObserver() {
    // The look timer's callback captures this, so it is cancelled here. The signal is disconnected
    // only if it was connected.
    look_.cancel();
    if (source_ == Source::logind) {
        bus_.disconnect(login, loginPath, loginManager, QStringLiteral("PrepareForSleep"), this,
                        SLOT(prepareForSleep(bool)));
    }
}

void SystemWakeObserver::start() {
    if (started_) return;
    started_ = true;
    if (!bus_.isConnected()) {
        // Without a bus connection the clocks are used at once, with no query.
        useClocks();
        return;
    }
    QDBusMessage question = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    question << login;
    // The watcher is parented to this, so it is freed with the observer if no reply comes; after a
    // reply, deleteLater frees it.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(question, answerLimitMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        QDBusPendingReply<bool> owned = *call;
        // Naming the service: only logind's own signals count.
        if (!owned.isError() && owned.value() &&
            bus_.connect(login, loginPath, loginManager, QStringLiteral("PrepareForSleep"), this,
                         SLOT(prepareForSleep(bool)))) {
            source_ = Source::logind;
        } else {
            useClocks();
        }
    });
}

void SystemWakeObserver::prepareForSleep(bool starting) {
    // logind sends true before suspending and false after resuming; only the resume counts.
    if (!starting) woke();
}

void SystemWakeObserver::useClocks() {
    source_ = Source::clocks;
    // A baseline, so that sleep from before the start is never reported.
    lastTimeAsleep_ = timeAsleep();
    look_ = clock_.schedule(ClockKind::continuous, interval_, [this] { lookAtClocks(); });
}

void SystemWakeObserver::lookAtClocks() {
    Clock::Duration asleep = timeAsleep();
    // With a threshold of 5 s, a previous gap of 100 s and a gap of 112 s now gives 12 s, so the
    // computer slept. The next look is scheduled before woke runs.
    bool slept = asleep - lastTimeAsleep_ > threshold;
    lastTimeAsleep_ = asleep;
    look_ = clock_.schedule(ClockKind::continuous, interval_, [this] { lookAtClocks(); });
    if (slept) woke();
}

Clock::Duration SystemWakeObserver::timeAsleep() const {
    return clock_.elapsed(ClockKind::continuous) - clock_.elapsed(ClockKind::awake);
}

void SystemWakeObserver::woke() {
    if (onWake_) onWake_();
}

}  // namespace quendral
