#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include <QPointer>

#include "app/bridge/chrome_hub.h"
#include "core/bridge/chrome_profile_client.h"

namespace quendral {

// A sync's view of one connected profile: each call sends one request through
// the hub and blocks until it ends, throwing ChromeRequestError when it
// fails. Called from worker threads; never from the main thread, which
// delivers the replies (a call there throws std::logic_error rather than
// hang). It does not follow the profile to a new connection. It may outlive
// the hub (later calls fail as disconnected), not the hub's executor.
class ExtensionProfileClient final : public ChromeProfileClient {
public:
    struct Timeouts {
        Clock::Duration tree = std::chrono::seconds(60);
        Clock::Duration canonical = std::chrono::seconds(60);
        Clock::Duration apply = std::chrono::seconds(300);
        Clock::Duration applyResult = std::chrono::seconds(300);
    };

    ExtensionProfileClient(ChromeHub& hub, ChromeHub::ConnectionID connection);
    ExtensionProfileClient(ChromeHub& hub, ChromeHub::ConnectionID connection, Timeouts timeouts);

    ChromeBookmarks getTree() override;
    std::map<std::string, std::optional<std::string>> canonicalize(const std::vector<std::string>& urls) override;
    ApplyResult apply(const std::vector<ChromeOperation>& operations, const std::map<std::string, std::string>& refs,
                      const std::string& id) override;
    std::optional<ApplyResult> getApplyResult(const std::string& id) override;

    // Sends any request and blocks until it ends: the reply carrying its id,
    // of whatever kind, or throws its ChromeRequestError (disconnected once
    // the hub is gone).
    template <ExtensionRequest Request>
    ExtensionMessage send(const Request& request, Clock::Duration timeout);

    const ChromeHub::ConnectionID& connection() const { return connection_; }

private:
    template <ExtensionRequest Request>
    ExtensionMessage ask(const Request& request, Clock::Duration timeout, ExtensionMessage::Kind expected) {
        return ExtensionMessage::expect(send(request, timeout), expected);
    }

    // Refuses to block the thread that has to deliver the reply.
    void checkOffHubThread() const;

    QPointer<ChromeHub> hub_;
    Executor* hubThread_;
    ChromeHub::ConnectionID connection_;
    Timeouts timeouts_;
};

template <ExtensionRequest Request>
ExtensionMessage ExtensionProfileClient::send(const Request& request, Clock::Duration timeout) {
    checkOffHubThread();
    auto ended = std::make_shared<std::promise<RequestResult>>();
    std::future<RequestResult> result = ended->get_future();
    hubThread_->post([hub = hub_, request, connection = connection_, timeout, ended] {
        if (hub.isNull()) {
            ended->set_value(ChromeRequestError(ChromeRequestError::Kind::disconnected));
            return;
        }
        hub->request(request, connection, timeout, [ended](RequestResult outcome) {
            ended->set_value(std::move(outcome));
        });
    });
    return result.get().get();
}

}  // namespace quendral
