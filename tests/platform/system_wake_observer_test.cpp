/*
 * Checks an observer that reports system wakes, either from logind's PrepareForSleep signal on the
 * given bus or, failing that, by comparing the continuous and awake clocks at each periodic look.
 * noBus connects to a socket that does not exist, so the clocks are used at once. The bus tests
 * run a private dbus-daemon, may publish a fake logind on it, and then run the event loop until
 * source() is no longer none.
 */
#include "platform/system_wake_observer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusMessage>

#include "tests/support/platform/fake_clock.h"
#include "tests/support/platform/private_bus.h"
#include "tests/support/platform/qt_application.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;
using Source = SystemWakeObserver::Source;

class SystemWakeObserverTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureQtApplication(); }

    static QDBusConnection noBus() {
        // The connection name keeps this failed connection apart from any other connection in the
        // process.
        return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/quendral-bus"),
                                             QStringLiteral("quendral-test-no-system-bus"));
    }

    testing::FakeClock clock;
    int wakes = 0;
};

TEST_F(SystemWakeObserverTest, WithoutASystemBusAJumpBetweenTheClocksIsAWake) {
    SystemWakeObserver observer(clock, noBus());
    observer.setOnWake([&] { ++wakes; });
    observer.start();
    EXPECT_EQ(observer.source(), Source::clocks);

    clock.advance(10min);  // awake all along
    EXPECT_EQ(wakes, 0);
    // The look that fell due during the 2 h sleep runs on waking and sees the two clocks 2 h
    // apart.
    clock.sleep(2h);  // the look that fell due while asleep comes on waking
    EXPECT_EQ(wakes, 1);
    // Each look resets its baseline, so the looks that follow see no new gap.
    clock.advance(1min);  // the next looks see no further jump
    EXPECT_EQ(wakes, 1);
    // A 4 s gap is not counted as a wake, while the 6 s gap below is.
    clock.sleep(4s);  // too short to tell from a late timer
    clock.advance(1min);
    EXPECT_EQ(wakes, 1);
    clock.sleep(6s);
    clock.advance(30s);
    EXPECT_EQ(wakes, 2);
}

TEST_F(SystemWakeObserverTest, ShortSleepsAddUpOnlyWithinOneLook) {
    // The third argument sets a 30 s interval between looks.
    SystemWakeObserver observer(clock, noBus(), 30s);
    observer.setOnWake([&] { ++wakes; });
    observer.start();
    // 3 s asleep twice between two looks: 6 s in all, one wake.
    clock.advance(10s);
    clock.sleep(3s);
    clock.advance(5s);
    clock.sleep(3s);
    clock.advance(30s);
    // The two 3 s sleeps fall between the same two looks and add up to 6 s, so they count as one
    // wake.
    EXPECT_EQ(wakes, 1);
}

TEST_F(SystemWakeObserverTest, StartingTwiceLooksOnce) {
    SystemWakeObserver observer(clock, noBus());
    observer.start();
    observer.start();
    // In clocks mode the looks are timed on the continuous clock, and a second start does not add
    // a second timer.
    EXPECT_EQ(clock.waiting(ClockKind::continuous).size(), 1u);
}

TEST_F(SystemWakeObserverTest, NothingIsLookedAtAfterTheObserverIsGone) {
    {
        SystemWakeObserver observer(clock, noBus());
        observer.setOnWake([&] { ++wakes; });
        observer.start();
    }
    // Destroying the observer cancels its timer, so the 1 h sleep that follows goes unseen.
    EXPECT_TRUE(clock.waiting(ClockKind::continuous).empty());
    clock.sleep(1h);
    EXPECT_EQ(wakes, 0);
}

class SystemWakeObserverOnABusTest : public SystemWakeObserverTest {
protected:
    void SetUp() override {
        SystemWakeObserverTest::SetUp();
        // The private bus needs the dbus-daemon program; without it the test is skipped.
        if (!bus.available()) GTEST_SKIP() << "dbus-daemon is not installed";
    }

    static void sendPrepareForSleep(QDBusConnection from, bool starting) {
        // The signal is built with logind's object path and interface; true announces a sleep and
        // false a resume.
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
            QStringLiteral("PrepareForSleep"));
        signal << starting;
        from.send(signal);
    }

    testing::PrivateBus bus;
};

TEST_F(SystemWakeObserverOnABusTest, LogindsResumeSignalIsAWake) {
    QDBusConnection logindBus = bus.connect();
    testing::FakeBusObject logind([](const QDBusMessage&) { return QVariantList{}; });
    // Publishing the logind name and object on the bus lets the observer choose logind as its
    // source.
    ASSERT_TRUE(logind.publish(logindBus, QStringLiteral("org.freedesktop.login1"),
                               QStringLiteral("/org/freedesktop/login1")));
    QDBusConnection observerBus = bus.connect();
    SystemWakeObserver observer(clock, observerBus);
    observer.setOnWake([&] { ++wakes; });
    observer.start();
    ASSERT_TRUE(testing::processEventsUntil([&] { return observer.source() != Source::none; }));
    EXPECT_EQ(observer.source(), Source::logind);
    // With logind as the source, no clock looks are scheduled.
    EXPECT_TRUE(clock.waiting(ClockKind::continuous).empty());  // no looking at clocks

    QDBusConnection impostor = bus.connect();
    // The impostor's connection does not own the logind name, so its resume signal is expected not
    // to count; logind's true then false counts once.
    sendPrepareForSleep(impostor, false);
    sendPrepareForSleep(logindBus, true);
    sendPrepareForSleep(logindBus, false);
    ASSERT_TRUE(testing::processEventsUntil([&] { return wakes > 0; }));
    // The impostor's signal went first: it would have counted by now.
    impostor.call(QDBusMessage::createMethodCall(observerBus.baseService(), QStringLiteral("/"),
                                                 QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
    QCoreApplication::processEvents();
    EXPECT_EQ(wakes, 1);
}

TEST_F(SystemWakeObserverOnABusTest, ABusWithoutLogindFallsBackToTheClocks) {
    SystemWakeObserver observer(clock, bus.connect());
    observer.setOnWake([&] { ++wakes; });
    observer.start();
    ASSERT_TRUE(testing::processEventsUntil([&] { return observer.source() != Source::none; }));
    // No connection on this bus owns the logind name, so the clocks are used.
    EXPECT_EQ(observer.source(), Source::clocks);
    clock.sleep(1h);
    EXPECT_EQ(wakes, 1);
}

}  // namespace
}  // namespace quendral
