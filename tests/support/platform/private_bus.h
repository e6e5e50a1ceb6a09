#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QVariantList>

#include "tests/support/common/temporary_folder.h"

class QProcess;

namespace quendral::testing {

// A D-Bus daemon of the test's own, on a socket in a temporary folder, with
// no service it could start by itself. Not available where dbus-daemon is
// not installed: tests then skip what needs it.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool available() const { return !address_.empty(); }
    const std::string& address() const { return address_; }

    // A new connection to the bus; closed when the bus is destroyed.
    QDBusConnection connect();

private:
    TemporaryFolder folder_;
    std::unique_ptr<QProcess> daemon_;
    std::string address_;
    std::vector<QString> connections_;
};

// An object on a bus that records the method calls it receives and answers
// each with what `answer` returns (reply arguments), or with an error when it
// returns nothing.
class FakeBusObject final : public QDBusVirtualObject {
public:
    using Answer = std::function<std::optional<QVariantList>(const QDBusMessage& call)>;

    explicit FakeBusObject(Answer answer) : answer_(std::move(answer)) {}

    // Registers the object at `path` on `bus` and takes the service name.
    bool publish(QDBusConnection bus, const QString& service, const QString& path);

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString&) const override { return {}; }

    std::vector<QDBusMessage> calls;

private:
    Answer answer_;
};

}  // namespace quendral::testing
