/*
 * Keeps the list of connected browser profiles and the requests waiting for their replies.
 * Messages and disconnections arrive from the server as callbacks guarded by a weak pointer to
 * alive_; they are parsed, dispatched by kind, and update profiles_ through setProfiles, which
 * emits profilesChanged only on a real change. send records each request as a Pending entry under
 * its id, with a serial and a timer. A reply, a time-out, a disconnection or shutdown takes the
 * entry out with takePending and ends it through finish, which posts the completion to the main
 * executor.
 */
#include "app/bridge/chrome_hub.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "core/support/uuid.h"

namespace quendral {

namespace {

// Only a root whose syncing is true and whose folder type is the bookmarks bar or other bookmarks
// counts; any such root makes syncedByAccount true.
bool isAccountRoot(const ExtensionMessage::RootFolder& root) {
    return root.syncing == true && (root.folderType == "bookmarks-bar" || root.folderType == "other");
}

}  // namespace

bool ChromeHub::Report::syncedByAccount() const {
    return std::any_of(roots.begin(), roots.end(), isAccountRoot);
}

ChromeHub::ChromeHub(Services services, QObject* parent)
    : QObject(parent),
      server_(std::move(services.server)),
      main_(services.main),
      background_(services.background),
      clock_(services.clock),
      defaults_(services.defaults),
      log_(services.log),
      browserData_(Browser::DataRoot::of(services.paths)),
      // A stored value of another shape is left alone until the next write replaces it.
      knownNames_(defaults_.stringMap(profileNamesKey).value_or(std::map<std::string, std::string>{})),
      knownBrowsers_(defaults_.stringMap(profileBrowsersKey).value_or(std::map<std::string, std::string>{})) {
    // Started last in the constructor, after the remembered maps are read, since handlers may
    // arrive once the server is up.
    startServer(services.socket);
}

ChromeHub::~ChromeHub() {
    shutdown();
}

void ChromeHub::startServer(const std::filesystem::path& socket) {
    // The callbacks hold only a weak pointer, so once alive_ is destroyed with the hub, a message
    // or disconnect still in flight does nothing.
    Alive guard = alive_;
    auto onMessage = [this, guard](const ConnectionID& connection, const Browser* browser, const std::string& payload) {
        if (!guard.expired()) handleMessage(connection, browser, payload);
    };
    auto onDisconnect = [this, guard](const ConnectionID& connection) {
        if (!guard.expired()) handleDisconnect(connection);
    };
    try {
        server_->start(socket, std::move(onMessage), std::move(onDisconnect));
    } catch (const std::exception& error) {
        // No retry: extensions can connect again after the next launch.
        bridgeError_ = error.what();
        emit bridgeErrorChanged();
    }
}

const ChromeHub::Profile* ChromeHub::profile(std::string_view id) const {
    auto found = std::find_if(profiles_.begin(), profiles_.end(), [&](const Profile& p) { return p.id == id; });
    return found == profiles_.end() ? nullptr : &*found;
}

const ChromeHub::Profile* ChromeHub::profileOn(const ConnectionID& connection) const {
    auto found = std::find_if(profiles_.begin(), profiles_.end(),
                              [&](const Profile& p) { return p.connection == connection; });
    return found == profiles_.end() ? nullptr : &*found;
}

void ChromeHub::pingAll() {
    // Each ping carries a new UUID but is never put in pending_, so its pong only updates the
    // report.
    for (const Profile& profile : profiles_) sendQuietly(AppToExtension::Ping{makeUUID()}.toJson(), profile.connection);
}

// Messages and disconnections

void ChromeHub::handleMessage(const ConnectionID& connection, const Browser* browser, const std::string& payload) {
    // After shutdown, messages already posted are ignored, so the emptied profile list stays
    // empty.
    if (shutDown_) return;
    ExtensionMessage message;
    try {
        message = ExtensionMessage::read(payload, payload.capacity());
    } catch (const std::exception&) {
        // The connection stays open: the next message may be fine.
        log_.error("Unreadable message from the extension");
        return;
    }
    switch (message.type) {
        case ExtensionMessage::Kind::hello: handleHello(connection, browser, message); break;
        case ExtensionMessage::Kind::pong: handlePong(connection, message); break;
        case ExtensionMessage::Kind::changed: handleChanged(connection); break;
        case ExtensionMessage::Kind::tree:
        case ExtensionMessage::Kind::canonical:
        case ExtensionMessage::Kind::applied:
        case ExtensionMessage::Kind::applyResult:
        case ExtensionMessage::Kind::error: handleReply(message); break;
    }
}

void ChromeHub::handleHello(const ConnectionID& connection, const Browser* browser, const ExtensionMessage& message) {
    // A hello without a profile id gets one from its connection; connection abc becomes
    // legacy-abc.
    std::string id = message.profile.value_or("legacy-" + connection);
    if (const Profile* existing = profile(id); existing != nullptr && existing->connection != connection) {
        // Two extensions claim one id (a copied profile folder, say): neither
        // can be told apart, so both take a new one, the older first.
        ConnectionID older = existing->connection;
        log_.notice("Profile " + id + " is connected twice: both renew their ID");
        sendQuietly(AppToExtension::RenewProfile{}.toJson(), older);
        sendQuietly(AppToExtension::RenewProfile{}.toJson(), connection);
        // Every profile under the id is dropped, including the older connection's entry, and the
        // new hello is not added.
        std::vector<Profile> remaining = profiles_;
        std::erase_if(remaining, [&](const Profile& p) { return p.id == id; });
        setProfiles(std::move(remaining));
        if (onDuplicateProfile) onDuplicateProfile(id);
        return;
    }

    std::vector<Profile> updated = profiles_;
    // A second hello on one connection replaces its earlier entry rather than adding another.
    std::erase_if(updated, [&](const Profile& p) { return p.connection == connection; });
    updated.push_back(Profile{.id = id,
                              .version = message.version.value_or("?"),
                              .report = std::nullopt,
                              .connection = connection,
                              .renewedFrom = message.renewedFrom,
                              .connectedAt = clock_.wallTime(),
                              .name = std::nullopt,
                              .browser = browser});
    // Copied before the vector is moved into setProfiles, since the log line below needs it.
    std::string version = updated.back().version;
    setProfiles(std::move(updated));
    // Only a known browser is remembered, and only a change writes the defaults and emits the
    // signal.
    if (browser != nullptr && remember(knownBrowsers_, profileBrowsersKey, id, browser->id)) {
        emit knownBrowsersChanged();
    }
    log_.notice("Profile " + id + " connected in " + (browser != nullptr ? browser->name : "an unknown browser") +
                ", extension " + version);
    // The counts at once, without waiting for the next ping round.
    sendQuietly(AppToExtension::Ping{makeUUID()}.toJson(), connection);
    if (onProfileConnected) onProfileConnected(id);
}

void ChromeHub::handlePong(const ConnectionID& connection, const ExtensionMessage& message) {
    if (const Profile* found = profileOn(connection)) {
        std::vector<Profile> updated = profiles_;
        // The found profile's index in profiles_ picks the same entry in the copy, which is then
        // changed and set as a whole.
        Profile& target = updated[static_cast<std::size_t>(found - profiles_.data())];
        target.report = Report{.bookmarks = message.bookmarks.value_or(0),
                               .folders = message.folders.value_or(0),
                               .roots = message.roots.value_or(std::vector<ExtensionMessage::RootFolder>{})};
        setProfiles(std::move(updated));
        // Naming is tried after each pong; startNaming itself skips a profile that already has a
        // name or a naming under way.
        startNaming(connection);
    }
    // The hub's own pings are never pending, so this completes only a
    // request that was answered with a pong by mistake.
    if (message.id) complete(*message.id, message);
}

void ChromeHub::handleChanged(const ConnectionID& connection) {
    const Profile* found = profileOn(connection);
    if (found == nullptr) return;
    std::string id = found->id;
    if (onBookmarksChanged) onBookmarksChanged(id);
    startNaming(connection);
}

void ChromeHub::handleReply(const ExtensionMessage& message) {
    if (message.id) {
        // Matched by id alone; a reply whose request has ended is dropped.
        complete(*message.id, message);
    } else if (message.type == ExtensionMessage::Kind::error) {
        log_.error("Extension error: " + message.message.value_or(""));
    }
}

void ChromeHub::handleDisconnect(const ConnectionID& connection) {
    if (shutDown_) return;
    // Naming retries are counted per connection, so they end with it.
    namingRetries_.erase(connection);

    std::vector<std::string> gone;
    std::vector<Profile> remaining;
    for (const Profile& profile : profiles_) {
        if (profile.connection == connection) {
            gone.push_back(profile.id);
        } else {
            remaining.push_back(profile);
        }
    }
    // Profiles are dropped before pending requests fail, so a completion that runs later finds the
    // profile gone.
    setProfiles(std::move(remaining));
    for (const std::string& id : gone) log_.notice("Profile " + id + " disconnected");

    // Taken out first, then ended, so nothing ends twice.
    std::vector<Completion> failed;
    for (auto entry = pending_.begin(); entry != pending_.end();) {
        // The next iterator is saved first because takePending erases the current entry.
        auto next = std::next(entry);
        if (entry->second.connection == connection) failed.push_back(takePending(entry));
        entry = next;
    }
    for (Completion& done : failed) finish(std::move(done), ChromeRequestError(ChromeRequestError::Kind::disconnected));
}

// Requests

void ChromeHub::send(const std::string& id, const json::Ordered& message, const ConnectionID& connection,
                     Clock::Duration timeout, Completion done) {
    // Checked at run time because pending_ and profiles_ have no lock.
    if (!isOnHubThread()) throw std::logic_error("ChromeHub::request runs on the main thread only");
    if (profileOn(connection) == nullptr) {
        finish(std::move(done), ChromeRequestError(ChromeRequestError::Kind::profileNotConnected));
        return;
    }
    if (pending_.contains(id)) {
        // Ids are fresh UUIDs or an apply's own; a second request under a
        // waiting id is not sent, so the first keeps its reply.
        finish(std::move(done), ChromeRequestError(ChromeRequestError::Kind::idInUse));
        return;
    }
    // The serial is unique for each request sent, so a timer left over from an earlier request
    // under the same id finds a different serial and does nothing.
    std::uint64_t serial = ++requestsSent_;
    auto entry = pending_.emplace(id, Pending{.connection = connection, .done = std::move(done), .serial = serial,
                                              .timeout = Timer()})
                     .first;
    try {
        server_->sendMessage(message, connection);
    } catch (const std::exception&) {
        // An encoding or framing error from sendMessage is reported as messageTooLarge, after the
        // entry is removed so nothing else can end it.
        finish(takePending(entry), ChromeRequestError(ChromeRequestError::Kind::messageTooLarge));
        return;
    }
    // The timer starts only once the message is queued; it measures awake time and checks that the
    // hub is still alive before timing out.
    entry->second.timeout = clock_.schedule(ClockKind::awake, timeout, [this, guard = Alive(alive_), id, serial] {
        if (!guard.expired()) timeOut(id, serial);
    });
}

void ChromeHub::sendQuietly(const json::Ordered& message, const ConnectionID& connection) {
    try {
        server_->sendMessage(message, connection);
    } catch (const std::exception&) {
        // Nothing waits for it; the next ping or hello will do.
    }
}

void ChromeHub::complete(const std::string& id, RequestResult result) {
    auto found = pending_.find(id);
    if (found == pending_.end()) return;
    finish(takePending(found), std::move(result));
}

void ChromeHub::timeOut(const std::string& id, std::uint64_t serial) {
    auto found = pending_.find(id);
    // Request A under id x, with serial 3, times out only if x still maps to serial 3; if A has
    // ended and B now uses x with serial 4, A's timer returns here.
    if (found == pending_.end() || found->second.serial != serial) return;
    finish(takePending(found), ChromeRequestError(ChromeRequestError::Kind::timeout));
}

ChromeHub::Completion ChromeHub::takePending(std::map<std::string, Pending>::iterator entry) {
    // The timer is cancelled first so it cannot end the request a second time; a timer that has
    // already fired is stopped by the serial check instead.
    entry->second.timeout.cancel();
    Completion done = std::move(entry->second.done);
    pending_.erase(entry);
    return done;
}

void ChromeHub::finish(Completion done, RequestResult result) {
    // The requester goes on after the hub's own handling, never inside it.
    main_.post([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
}

void ChromeHub::shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    // The server stops first so no new message or disconnection is delivered while state is
    // cleared.
    server_->stop();
    naming_.clear();
    namingRetries_.clear();
    setProfiles({});
    // Always takes begin, because takePending erases each entry as it goes.
    while (!pending_.empty()) {
        finish(takePending(pending_.begin()), ChromeRequestError(ChromeRequestError::Kind::disconnected));
    }
}

// State

void ChromeHub::setProfiles(std::vector<Profile> profiles) {
    // Equal lists do nothing, so repeated pongs with the same counts emit no signal.
    if (profiles == profiles_) return;
    profiles_ = std::move(profiles);
    emit profilesChanged();
}

bool ChromeHub::remember(std::map<std::string, std::string>& known, std::string_view key, const std::string& id,
                         const std::string& value) {
    auto found = known.find(id);
    // An unchanged value skips the write; a changed or new one writes the whole map under key.
    if (found != known.end() && found->second == value) return false;
    known[id] = value;
    defaults_.setStringMap(key, known);
    return true;
}

}  // namespace quendral
