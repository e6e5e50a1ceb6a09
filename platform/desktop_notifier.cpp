/*
 * Shows notifications through the freedesktop notification service over D-Bus. post first goes
 * through requestAuthorization, which asks the service for its capabilities once, queues callbacks
 * while asking and caches the answer. A granted post reaches send, which keeps one Shown record
 * per identifier so each Notify replaces the service's last notification for it, and coalesces
 * posts made while a Notify awaits its id. ActionInvoked signals whose id belongs to a record call
 * the open callback.
 */
#include "platform/desktop_notifier.h"

#include <utility>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "core/model/bridge.h"

namespace quendral {
namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

int milliseconds(std::chrono::milliseconds duration) {
    return static_cast<int>(duration.count());
}

}  // namespace

// Delegates with the default five-second answer limit.
DesktopNotifier::DesktopNotifier() : DesktopNotifier(QDBusConnection::sessionBus()) {}

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus, std::chrono::milliseconds answerLimit)
    : bus_(bus), answerLimit_(answerLimit) {
    // Naming the service makes the bus deliver its signals only: no other
    // peer can open the menu by sending ActionInvoked.
    if (bus_.isConnected()) {
        bus_.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                     SLOT(actionInvoked(uint, QString)));
    }
}

// Undoes the connection made in the constructor, with the same arguments.
DesktopNotifier::~DesktopNotifier() {
    if (bus_.isConnected()) {
        bus_.disconnect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                        SLOT(actionInvoked(uint, QString)));
    }
}

void DesktopNotifier::post(const std::string& title, const std::string& body, const std::string& identifier) {
    // Title and body are copied into the lambda, since the answer may come after this call
    // returns.
    requestAuthorization([this, identifier, content = Content{title, body}](bool granted) {
        if (granted) send(identifier, content);
    });
}

void DesktopNotifier::requestAuthorization(std::function<void(bool)> done) {
    if (authorized_) {
        // Once answered, each call replies at once with the cached answer, without asking the
        // service again.
        if (done) done(*authorized_);
        return;
    }
    // Queued before the asking_ check, so a call made while a question is out is answered along
    // with it.
    if (done) waitingForAnswer_.push_back(std::move(done));
    if (asking_) return;
    if (!bus_.isConnected()) {
        // Without a bus, false is cached, so later calls are refused at once too.
        answer(false);
        return;
    }
    // Linux asks the user nothing: a service that answers may show notifications.
    asking_ = true;
    QDBusMessage question = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"));
    // A service that doesn't answer within answerLimit_ yields an error, which answer takes as a
    // refusal; the watcher is parented to this object and deleted after it finishes.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(question, milliseconds(answerLimit_)), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        answer(!call->isError());
    });
}

void DesktopNotifier::answer(bool granted) {
    asking_ = false;
    authorized_ = granted;
    // The queue is swapped out before the callbacks run and authorized_ is already set, so a
    // callback that asks again is answered at once instead of joining the list being walked.
    for (auto& done : std::exchange(waitingForAnswer_, {})) done(granted);
}

void DesktopNotifier::send(const std::string& identifier, const Content& content) {
    // The first post under an identifier creates its record with id 0.
    Shown& shown = shown_[identifier];
    if (shown.sending) {
        // Replacing needs the id of the one being shown: send when it comes.
        shown.waiting = content;
        return;
    }
    shown.sending = true;
    QDBusMessage notify = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QString::fromUtf8(Bridge::appBundleIdentifier.data(),
                                                                    static_cast<int>(Bridge::appBundleIdentifier.size())));
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    // Notify's arguments in order: application name, the id to replace (0 asks for a new
    // notification), an empty icon, summary, body, the action key and label pair, hints, and -1 to
    // leave the expiry to the service.
    notify << QStringLiteral("Quendral") << shown.id << QString() << qt(content.title) << qt(content.body)
           << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << hints << -1;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(notify, milliseconds(answerLimit_)), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, identifier](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        // Looked up again by identifier, since the lambda holds no reference to the record.
        Shown& shown = shown_[identifier];
        shown.sending = false;
        QDBusPendingReply<uint> reply = *call;
        // A failed post is dropped; the next one starts afresh.
        if (!reply.isError()) shown.id = reply.value();
        // A post made meanwhile goes out now with the id just received, so it replaces the
        // notification shown a moment ago.
        if (std::optional<Content> next = std::exchange(shown.waiting, std::nullopt)) send(identifier, *next);
    });
}

bool DesktopNotifier::isOurs(uint id) const {
    for (const auto& [identifier, shown] : shown_) {
        // Id 0 is skipped because records start with it before any reply.
        if (shown.id != 0 && shown.id == id) return true;
    }
    return false;
}

void DesktopNotifier::actionInvoked(uint id, const QString&) {
    // Any action of ours counts as opening: the desktop decides what a click is.
    if (isOurs(id) && onOpen_) onOpen_();
}

}  // namespace quendral
