/*
 * Tests DesktopNotifier over D-Bus. With a connection that failed, authorization is answered false
 * at once. On a private bus a FakeBusObject owns the freedesktop notification name and path,
 * answers GetCapabilities and Notify, and records every call it receives. Tests check four things:
 * the replace ids used per identifier, that capabilities are asked once, that only the service's
 * own ActionInvoked for our id opens the menu, and that a silent or missing service means not
 * authorised.
 */
#include "platform/desktop_notifier.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include "tests/support/platform/private_bus.h"
#include "tests/support/platform/qt_application.h"

namespace quendral {
namespace {

using testing::FakeBusObject;
using testing::PrivateBus;

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");

class DesktopNotifierTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureQtApplication(); }
};

// A bus address where nothing listens: the connection fails at once.
QDBusConnection noBus() {
    // Nothing listens at this path, so the named connection is not connected from the start.
    return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/quendral-bus"),
                                         QStringLiteral("quendral-test-no-bus"));
}

TEST_F(DesktopNotifierTest, WithoutABusNothingMayBeShownAndNothingWaits) {
    DesktopNotifier notifier(noBus());
    // Nothing has been asked yet, so authorization is still unknown.
    EXPECT_EQ(notifier.authorized(), std::nullopt);
    std::optional<bool> answer;
    notifier.requestAuthorization([&](bool granted) { answer = granted; });
    EXPECT_EQ(answer, false);  // known at once, no event loop needed
    EXPECT_EQ(notifier.authorized(), false);
    // Posting and setting the open handler must do nothing on a failed connection; the handler is
    // never called.
    notifier.post("Quendral can't sync", "Disk full", "status");
    bool opened = false;
    notifier.setOnOpen([&] { opened = true; });
    EXPECT_FALSE(opened);
}

class DesktopNotifierOnABusTest : public DesktopNotifierTest {
protected:
    void SetUp() override {
        DesktopNotifierTest::SetUp();
        if (!bus.available()) GTEST_SKIP() << "dbus-daemon is not installed";
    }

    // A notification service that numbers notifications from 7, keeping the
    // number of one it replaces.
    std::unique_ptr<FakeBusObject> startService(bool answers = true) {
        // When answers is false every call gets no reply. Otherwise argument 1 of Notify is the
        // replaces id: a non-zero id is echoed back, and a zero one takes the next number,
        // starting at 7.
        auto object = std::make_unique<FakeBusObject>([this, answers](const QDBusMessage& call) -> std::optional<QVariantList> {
            if (!answers) return std::nullopt;
            if (call.member() == "GetCapabilities") return QVariantList{QStringList{"actions", "body", "sound"}};
            uint replaces = call.arguments().value(1).toUInt();
            return QVariantList{replaces != 0 ? replaces : nextID++};
        });
        // The service's connection is kept so that tests can send signals from the service's own
        // unique name.
        serviceBus = bus.connect();
        EXPECT_TRUE(object->publish(serviceBus, service, path));
        return object;
    }

    // Keeps only Notify calls, leaving out the capabilities query.
    std::vector<QDBusMessage> notifies(const FakeBusObject& object) const {
        std::vector<QDBusMessage> found;
        for (const QDBusMessage& call : object.calls) {
            if (call.member() == "Notify") found.push_back(call);
        }
        return found;
    }

    // Sends ActionInvoked for the default action of notification id from the given connection.
    void sendActionInvoked(QDBusConnection from, uint id) {
        QDBusMessage signal = QDBusMessage::createSignal(path, service, QStringLiteral("ActionInvoked"));
        signal << id << QStringLiteral("default");
        from.send(signal);
    }

    PrivateBus bus;
    // An unnamed connection stands empty until startService replaces it.
    QDBusConnection serviceBus{QString()};
    uint nextID = 7;
};

TEST_F(DesktopNotifierOnABusTest, EachPostReplacesTheLastOneOfItsIdentifier) {
    auto notifications = startService();
    DesktopNotifier notifier(bus.connect());
    // The second post is made before the first one's id has come back.
    notifier.post("Quendral is waiting for your confirmation", "Many removals", "status");
    notifier.post("Quendral can't sync", "Disk full", "status");
    ASSERT_TRUE(testing::processEventsUntil([&] { return notifies(*notifications).size() == 2; }));
    notifier.post("Another computer writes these bookmarks", "Desk keeps this profile", "other");
    ASSERT_TRUE(testing::processEventsUntil([&] { return notifies(*notifications).size() == 3; }));

    std::vector<QDBusMessage> calls = notifies(*notifications);
    EXPECT_EQ(notifier.authorized(), true);
    QList<QVariant> first = calls[0].arguments();
    EXPECT_EQ(first.value(0).toString(), "Quendral");
    // Notify's arguments follow the specification's order: application name, replaces id, icon,
    // summary, body and actions.
    EXPECT_EQ(first.value(1).toUInt(), 0u);
    EXPECT_EQ(first.value(3).toString(), "Quendral is waiting for your confirmation");
    EXPECT_EQ(first.value(4).toString(), "Many removals");
    EXPECT_TRUE(first.value(5).toStringList().contains("default"));
    // The second post was made before id 7 returned, yet it still replaces it, so the notifier
    // waits for or holds on to that id.
    EXPECT_EQ(calls[1].arguments().value(1).toUInt(), 7u);  // replaces the first
    EXPECT_EQ(calls[1].arguments().value(3).toString(), "Quendral can't sync");
    EXPECT_EQ(calls[2].arguments().value(1).toUInt(), 0u);  // another identifier starts anew
    long questions = std::count_if(notifications->calls.begin(), notifications->calls.end(),
                                   [](const QDBusMessage& call) { return call.member() == "GetCapabilities"; });
    // Three posts led to only one capabilities query.
    EXPECT_EQ(questions, 1);
}

TEST_F(DesktopNotifierOnABusTest, AClickOnOurNotificationFromTheServiceOpensTheMenu) {
    auto notifications = startService();
    QDBusConnection notifierBus = bus.connect();
    DesktopNotifier notifier(notifierBus);
    int opened = 0;
    notifier.setOnOpen([&] { ++opened; });
    notifier.post("Quendral can't sync", "Disk full", "status");
    ASSERT_TRUE(testing::processEventsUntil([&] { return notifies(*notifications).size() == 1; }));
    // The reply's id must have arrived: post again and wait for the replacement.
    notifier.post("Quendral can't sync", "Disk full", "status");
    ASSERT_TRUE(testing::processEventsUntil([&] { return notifies(*notifications).size() == 2; }));

    // Another peer pretending to be the service, and an id that is not ours.
    QDBusConnection impostor = bus.connect();
    // Only the last signal should open: the first comes from another unique name, and the second
    // carries an id the notifier never got.
    sendActionInvoked(impostor, 7);
    sendActionInvoked(serviceBus, 99);
    sendActionInvoked(serviceBus, 7);
    // A round trip from each sender to the notifier's connection: its signals
    // have arrived and wait for the main thread.
    for (QDBusConnection sender : {impostor, serviceBus}) {
        // D-Bus keeps message order between one sender and one receiver, so once each Ping
        // returns, that sender's earlier signals have reached the notifier's connection.
        sender.call(QDBusMessage::createMethodCall(notifierBus.baseService(), QStringLiteral("/"),
                                                   QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
    }
    ASSERT_TRUE(testing::processEventsUntil([&] { return opened > 0; }));
    // One more pass lets any wrongly accepted signal run before opened is counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, 1);
}

TEST_F(DesktopNotifierOnABusTest, AServiceThatFailsToAnswerMeansNotAuthorised) {
    auto notifications = startService(false);
    DesktopNotifier notifier(bus.connect());
    notifier.post("Quendral can't sync", "Disk full", "status");
    // The unanswered capabilities call settles authorization to false.
    ASSERT_TRUE(testing::processEventsUntil([&] { return notifier.authorized().has_value(); }));
    EXPECT_EQ(notifier.authorized(), false);
    notifier.post("Quendral can't sync", "Again", "status");
    // Once not authorised, later posts send no Notify at all.
    EXPECT_TRUE(notifies(*notifications).empty());
}

TEST_F(DesktopNotifierOnABusTest, NoServiceOnTheBusMeansNotAuthorised) {
    // No one owns the service name, so the call fails and the answer arrives false through the
    // event loop.
    DesktopNotifier notifier(bus.connect());
    std::optional<bool> answer;
    notifier.requestAuthorization([&](bool granted) { answer = granted; });
    ASSERT_TRUE(testing::processEventsUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, false);
}

}  // namespace
}  // namespace quendral
