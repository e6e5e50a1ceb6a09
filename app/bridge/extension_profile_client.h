#pragma once

#include <chrono>
#include <string>

#include "app/bridge/chrome_hub.h"
#include "core/bridge/chrome_profile_client.h"

namespace quendral {

// A sync's view of one connected profile: each call sends one request through
// the hub and blocks until it ends, throwing ChromeRequestError when it
// fails. Called from worker threads; never from the main thread, which
// delivers the replies (a call there throws std::logic_error rather than
// hang). It does not follow the profile to a new connection.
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

    const ChromeHub::ConnectionID& connection() const { return connection_; }

private:
    template <ExtensionRequest Request>
    ExtensionMessage ask(const Request& request, Clock::Duration timeout, ExtensionMessage::Kind expected);

    ChromeHub* hub_;
    ChromeHub::ConnectionID connection_;
    Timeouts timeouts_;
};

}  // namespace quendral
