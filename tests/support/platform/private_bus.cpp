/*
 * Starts a dbus-daemon child process configured by a file written into the temporary folder, then
 * reads the bus address it prints on standard output; an empty address means there is no bus.
 * connect names each connection uniquely and lists it so the destructor can close them before
 * stopping the daemon. FakeBusObject records every call routed to its path and answers it through
 * the test's callback.
 */
#include "tests/support/platform/private_bus.h"

#include <fstream>

#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

#include "tests/support/common/parent_death.h"

namespace quendral::testing {
namespace {

// A session bus that lets everyone talk and own names, and activates nothing.
std::string configuration(const std::filesystem::path& socket) {
    // The listen element puts the bus on a Unix socket at the given path, which is the address the
    // daemon later prints; EXTERNAL authentication relies on the connecting process's Unix
    // credentials.
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:path=" + socket.string() + "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

}  // namespace

PrivateBus::PrivateBus() {
    QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    // Without the executable, address_ stays empty, so available() is false.
    if (program.isEmpty()) return;
    std::filesystem::path config = folder_ / "bus.conf";
    // The temporary ofstream is flushed and closed at the end of this statement, so the file is
    // complete before the daemon reads it.
    std::ofstream(config) << configuration(folder_ / "bus");
    daemon_ = std::make_unique<QProcess>();
    // The daemon's stderr goes to the test's stderr, leaving only stdout to read, where
    // --print-address=1 writes the address.
    daemon_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The pid is captured here in the test process, since getpid inside the modifier would return
    // the child's own.
    daemon_->setChildProcessModifier([parent = ::getpid()] { endWithParent(parent); });
    // --nofork keeps the daemon as the process QProcess tracks, so terminate and waitForFinished
    // act on the bus itself.
    daemon_->start(program, {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                             QStringLiteral("--config-file=") + QString::fromStdString(config.string())});
    // The daemon prints its address once it listens.
    if (!daemon_->waitForStarted(10000)) return;
    // Waits in steps of up to ten seconds until a whole line is buffered; a timeout or the daemon
    // exiting ends the loop, and the read below then yields an empty line.
    while (!daemon_->canReadLine() && daemon_->waitForReadyRead(10000)) {
    }
    QByteArray line = daemon_->readLine().trimmed();
    if (!line.isEmpty()) address_ = line.toStdString();
}

PrivateBus::~PrivateBus() {
    for (const QString& name : connections_) QDBusConnection::disconnectFromBus(name);
    if (daemon_ && daemon_->state() != QProcess::NotRunning) {
        daemon_->terminate();
        // terminate sends SIGTERM, then kill follows after five seconds; the last wait reaps the
        // process.
        if (!daemon_->waitForFinished(5000)) daemon_->kill();
        daemon_->waitForFinished(5000);
    }
}

QDBusConnection PrivateBus::connect() {
    // The object address and the count of earlier connections make each name unique, e.g. the
    // third connection of a bus ends in -2; Qt hands back an existing connection when a name
    // repeats.
    QString name = QStringLiteral("quendral-test-bus-%1-%2")
                       .arg(reinterpret_cast<quintptr>(this))
                       .arg(connections_.size());
    connections_.push_back(name);
    return QDBusConnection::connectToBus(QString::fromStdString(address_), name);
}

bool FakeBusObject::publish(QDBusConnection bus, const QString& service, const QString& path) {
    // The && stops at the first failing step and leaves earlier steps in place.
    return bus.registerVirtualObject(path, this) && bus.interface()->registerService(service).isValid() &&
           bus.interface()->isServiceRegistered(service).value();
}

bool FakeBusObject::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    calls.push_back(message);
    std::optional<QVariantList> reply = answer_(message);
    if (reply) {
        connection.send(message.createReply(*reply));
    } else {
        connection.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("refused by the test")));
    }
    return true;
}

}  // namespace quendral::testing
