#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QDBusConnection>
#include <QObject>

#include "platform/notifier.h"

namespace quendral {

// Notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus). Each post under an
// identifier replaces the notification shown last under it; a click on one
// (its default action, or any action) calls the open callback. Notifications
// may be shown when the service answers; without a bus or a service they may
// not, and nothing waits longer than the answer limit.
class DesktopNotifier final : public QObject, public Notifier {
    Q_OBJECT

public:
    // On the session bus.
    DesktopNotifier();
    // On a given bus (tests use a private one, or none).
    explicit DesktopNotifier(const QDBusConnection& bus,
                             std::chrono::milliseconds answerLimit = std::chrono::seconds(5));
    ~DesktopNotifier() override;

    void post(const std::string& title, const std::string& body, const std::string& identifier) override;
    void requestAuthorization(std::function<void(bool)> done) override;
    std::optional<bool> authorized() const override { return authorized_; }
    void setOnOpen(std::function<void()> onOpen) override { onOpen_ = std::move(onOpen); }

private slots:
    void actionInvoked(uint id, const QString& actionKey);

private:
    struct Content {
        std::string title;
        std::string body;
    };
    // What is known of one identifier's notification on the service.
    struct Shown {
        uint id = 0;                     // the service's id of the last one shown, 0 before
        bool sending = false;            // a Notify call waits for its id
        std::optional<Content> waiting;  // the newest post made meanwhile
    };

    void answer(bool granted);
    void send(const std::string& identifier, const Content& content);
    bool isOurs(uint id) const;

    QDBusConnection bus_;
    std::chrono::milliseconds answerLimit_;
    std::optional<bool> authorized_;
    bool asking_ = false;
    std::vector<std::function<void(bool)>> waitingForAnswer_;
    std::map<std::string, Shown> shown_;
    std::function<void()> onOpen_;
};

}  // namespace quendral
