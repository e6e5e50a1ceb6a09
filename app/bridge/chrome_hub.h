#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>

#include "app/bridge/hub_server.h"
#include "app/bridge/request_result.h"
#include "core/bridge/app_to_extension.h"
#include "core/bridge/chrome_request_error.h"
#include "core/bridge/extension_message.h"
#include "core/model/browser.h"
#include "core/model/chrome_profile_catalog.h"
#include "core/support/user_paths.h"
#include "platform/clock.h"
#include "platform/executor.h"
#include "platform/log.h"
#include "platform/user_defaults.h"

namespace quendral {

// The application's record of the browser profiles whose extension is
// connected, and the one way to send them requests that expect a reply.
// Lives on the main thread and is used only there, except where a member says
// otherwise. One per process.
class ChromeHub : public QObject {
    Q_OBJECT

public:
    using ConnectionID = std::string;
    using ProfileCallback = std::function<void(const std::string& profileID)>;
    using Completion = std::function<void(RequestResult)>;

    // The counts of the latest pong.
    struct Report {
        std::int64_t bookmarks = 0;
        std::int64_t folders = 0;
        std::vector<ExtensionMessage::RootFolder> roots;

        // Whether the bookmarks bar or other bookmarks sync with the browser's account.
        bool syncedByAccount() const;

        friend bool operator==(const Report&, const Report&) = default;
    };

    // One connected profile.
    struct Profile {
        std::string id;
        std::string version;  // "?" when the hello named none
        std::optional<Report> report;
        ConnectionID connection;
        std::optional<std::string> renewedFrom;
        std::chrono::system_clock::time_point connectedAt;
        std::optional<std::string> name;
        const Browser* browser = nullptr;  // a catalogue entry, or null

        friend bool operator==(const Profile&, const Profile&) = default;
    };

    // What the hub works with. The executors, clock, defaults and log must
    // outlive the hub.
    struct Services {
        std::unique_ptr<HubServer> server;
        Executor& main;
        Executor& background;  // reads the browsers' files for naming
        Clock& clock;
        UserDefaults& defaults;
        Log& log;
        std::filesystem::path socket;
        UserPaths paths;  // where naming finds the browsers' files
    };

    static constexpr std::string_view profileNamesKey = "chromeProfileNames";
    static constexpr std::string_view profileBrowsersKey = "profileBrowsers";
    // Waits before naming tries again after finding no matching profile.
    static constexpr std::array<std::chrono::seconds, 4> namingDelays{
        std::chrono::seconds(5), std::chrono::seconds(20), std::chrono::seconds(60), std::chrono::seconds(300)};
    static constexpr std::chrono::seconds namingTimeout{60};

    // Reads the remembered names and browsers and starts the server; when it
    // cannot start, bridgeError() says why and the hub runs without it.
    explicit ChromeHub(Services services, QObject* parent = nullptr);
    // Shuts down first.
    ~ChromeHub() override;
    ChromeHub(const ChromeHub&) = delete;
    ChromeHub& operator=(const ChromeHub&) = delete;

    const std::vector<Profile>& profiles() const { return profiles_; }
    const std::map<std::string, std::string>& knownNames() const { return knownNames_; }
    const std::map<std::string, std::string>& knownBrowsers() const { return knownBrowsers_; }
    const std::optional<std::string>& bridgeError() const { return bridgeError_; }

    // Called on the main thread while the hub handles the message.
    ProfileCallback onProfileConnected;
    ProfileCallback onBookmarksChanged;
    ProfileCallback onDuplicateProfile;

    // The first connected profile with this id.
    const Profile* profile(std::string_view id) const;

    // Asks every connected profile for fresh counts; the pongs update the reports.
    void pingAll();

    // Sends a request on a connection and ends it exactly once, through
    // `done` as a later unit of work on the main thread: with the reply
    // carrying its id, or with profileNotConnected, messageTooLarge, idInUse,
    // disconnected or timeout (after `timeout` of awake time). The one way to
    // wait for a reply: a blocking client or a coroutine's awaiter wraps it.
    // Main thread only.
    template <ExtensionRequest Request>
    void request(const Request& request, const ConnectionID& connection, Clock::Duration timeout, Completion done) {
        send(request.id, request.toJson(), connection, timeout, std::move(done));
    }

    // Whether the calling thread is the hub's (main) thread. Any thread.
    bool isOnHubThread() const { return main_.isCurrentThread(); }
    // Where work that uses the hub is posted from other threads. Any thread.
    Executor& hubThread() const { return main_; }

    // Looks for the profile's display name when it has none and no naming
    // runs for the connection.
    void startNaming(const ConnectionID& connection);
    // Tries naming again later, at most four times per connection.
    void scheduleNamingRetry(const ConnectionID& connection);
    // The connected profile's name, else the one remembered for the id.
    std::optional<std::string> name(std::string_view profileID) const;
    // The connected profile's browser, else the one it last connected from.
    const Browser* browser(std::string_view profileID) const;

    // Stops the server, forgets every profile and fails every waiting request
    // with `disconnected`, so nobody waits for a reply that cannot come.
    void shutdown();

signals:
    void profilesChanged();
    void knownNamesChanged();
    void knownBrowsersChanged();
    void bridgeErrorChanged();

private:
    // A request waiting for its reply. `serial` tells it from an earlier
    // request that used the same id, whose time-out must not end it.
    struct Pending {
        ConnectionID connection;
        Completion done;
        std::uint64_t serial = 0;
        Timer timeout;
    };

    // A guard that work scheduled for later checks before touching the hub.
    using Alive = std::weak_ptr<void>;

    void startServer(const std::filesystem::path& socket);
    void handleMessage(const ConnectionID& connection, const Browser* browser, const std::string& payload);
    void handleDisconnect(const ConnectionID& connection);
    void handleHello(const ConnectionID& connection, const Browser* browser, const ExtensionMessage& message);
    void handlePong(const ConnectionID& connection, const ExtensionMessage& message);
    void handleChanged(const ConnectionID& connection);
    void handleReply(const ExtensionMessage& message);

    void send(const std::string& id, const json::Ordered& message, const ConnectionID& connection,
              Clock::Duration timeout, Completion done);
    // Sends a message that expects no reply; a failure to send is ignored.
    void sendQuietly(const json::Ordered& message, const ConnectionID& connection);
    // Ends the request waiting under `id`, if any, with `result`.
    void complete(const std::string& id, RequestResult result);
    // Ends the request under `id` as timed out, if it is still the one with `serial`.
    void timeOut(const std::string& id, std::uint64_t serial);
    // Takes a request out of the waiting ones, with its time-out cancelled.
    Completion takePending(std::map<std::string, Pending>::iterator entry);
    void finish(Completion done, RequestResult result);

    void runNaming(const ConnectionID& connection, const Profile& profile);
    void finishNaming(const ConnectionID& connection, const ChromeProfileCatalog& catalog, const ChromeBookmarks& tree);

    const Profile* profileOn(const ConnectionID& connection) const;
    void setProfiles(std::vector<Profile> profiles);
    // Stores `value` under `id` and writes the whole map to the defaults;
    // false when the map held it already.
    bool remember(std::map<std::string, std::string>& known, std::string_view key, const std::string& id,
                  const std::string& value);

    std::unique_ptr<HubServer> server_;
    Executor& main_;
    Executor& background_;
    Clock& clock_;
    UserDefaults& defaults_;
    Log& log_;
    Browser::DataRoot browserData_;

    std::vector<Profile> profiles_;
    std::map<std::string, std::string> knownNames_;
    std::map<std::string, std::string> knownBrowsers_;
    std::optional<std::string> bridgeError_;
    std::map<std::string, Pending> pending_;
    std::uint64_t requestsSent_ = 0;
    std::set<ConnectionID> naming_;
    std::map<ConnectionID, int> namingRetries_;
    bool shutDown_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The folders naming searches for a profile of `browser` (every catalogue
// browser's data folder when it is null), each folder once.
std::vector<std::filesystem::path> namingDirectories(const Browser* browser, const Browser::DataRoot& root);

}  // namespace quendral
