// Loaded into the real application by a test (LD_PRELOAD) to look at its
// windows and use them as a user would, where an offscreen platform shows
// nothing. It answers on the local socket named by QUENDRAL_WINDOW_PROBE, one
// command per connection (see window_probe.h), and does nothing without it.

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStringList>
#include <QTabWidget>
#include <QWidget>

namespace {

QWidget* visibleWindow(const QString& className) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && className == QLatin1String(window->metaObject()->className())) return window;
    }
    return nullptr;
}

// The class names of the visible windows that are not minimised, sorted.
QByteArray shownWindows() {
    QStringList found;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && !window->isMinimized()) {
            found << QLatin1String(window->metaObject()->className());
        }
    }
    found.sort();
    return found.join(QLatin1Char('\n')).toUtf8();
}

QByteArray answer(const QString& command) {
    const QString name = command.section(QLatin1Char(' '), 1);
    if (command == QLatin1String("ping")) return "pong";
    if (command == QLatin1String("shown")) return shownWindows();
    if (command.startsWith(QLatin1String("click "))) {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible()) continue;
            auto* button = window->findChild<QAbstractButton*>(name);
            if (button != nullptr && button->isVisible()) {
                button->click();
                return "ok";
            }
        }
        return "none";
    }
    if (command.startsWith(QLatin1String("tab "))) {
        const QString tabs = command.section(QLatin1Char(' '), 1, 1);
        bool isNumber = false;
        const int index = command.section(QLatin1Char(' '), 2, 2).toInt(&isNumber);
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* widget = window->isVisible() ? window->findChild<QTabWidget*>(tabs) : nullptr;
            if (widget != nullptr && widget->isVisible() && isNumber && index >= 0 && index < widget->count()) {
                widget->setCurrentIndex(index);
                return "ok";
            }
        }
        return "none";
    }
    if (command.startsWith(QLatin1String("close "))) {
        QWidget* window = visibleWindow(name);
        if (window == nullptr) return "none";
        window->close();
        return "ok";
    }
    return "unknown";
}

void serve(QLocalServer& server) {
    while (QLocalSocket* socket = server.nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
            if (!socket->canReadLine()) return;
            const QString command = QString::fromUtf8(socket->readLine()).trimmed();
            socket->write(answer(command));
            socket->disconnectFromServer();
        });
    }
}

void startProbe() {
    const QString path = qEnvironmentVariable("QUENDRAL_WINDOW_PROBE");
    if (path.isEmpty()) return;
    // Once the event loop runs: the application has built its windows and
    // the platform's event dispatcher exists.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [path] {
            auto* server = new QLocalServer(QCoreApplication::instance());
            QObject::connect(server, &QLocalServer::newConnection, server, [server] { serve(*server); });
            if (!server->listen(path)) qFatal("window probe: cannot listen on %s", qPrintable(path));
        },
        Qt::QueuedConnection);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
