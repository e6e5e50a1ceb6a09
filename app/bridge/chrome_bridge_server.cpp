/*
 * Runs a Unix-domain socket server on a thread of its own: start binds and listens, then run polls
 * the wake eventfd, the listener and every connection. Other threads never touch connections; send
 * and stop push tasks or set stopping_ and write the eventfd, and the loop runs queued tasks when
 * it fires. Each accepted socket is checked for the peer's user and matched to a browser. Each
 * complete message or close goes through postToMain, so the owner sees them on its thread in
 * order.
 */
#include "app/bridge/chrome_bridge_server.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include "app/bridge/bridge_connection.h"
#include "app/bridge/peer_process.h"
#include "core/bridge/app_to_extension.h"
#include "core/bridge/native_message_framer.h"
#include "core/bridge/unix_socket_address.h"
#include "core/support/atomic_file.h"
#include "core/support/file_names.h"
#include "core/support/uuid.h"

namespace quendral {
namespace {

// Gives the verb phrase that BridgeServerError puts between "Could not" and the path; the trailing
// return covers a Kind value outside the enumerators.
const char* stepName(BridgeServerError::Kind kind) {
    switch (kind) {
        case BridgeServerError::Kind::createSocket: return "create a socket for";
        case BridgeServerError::Kind::pathTooLong: return "use the socket path (too long)";
        case BridgeServerError::Kind::bind: return "bind";
        case BridgeServerError::Kind::setPermissions: return "set the permissions of";
        case BridgeServerError::Kind::listen: return "listen on";
        case BridgeServerError::Kind::startLoop: return "start the thread for";
    }
    return "use";
}

const Browser* browserOfPeer(pid_t host, const ChromeBridgeServer::BrowserForExecutable& match) {
    // The host is the browser's direct child.
    std::optional<pid_t> parent = PeerProcess::parentOf(host);
    if (!parent) return nullptr;
    std::optional<std::filesystem::path> executable = files::executableOf(*parent);
    if (!executable) return nullptr;
    // An empty match function falls back to the catalogue's own lookup. Either way, null means the
    // browser is unknown, not that the peer is refused.
    return match ? match(*executable) : Browser::withExecutable(*executable);
}

}  // namespace

BridgeServerError::BridgeServerError(Kind kind, int code, const std::filesystem::path& path)
    : std::runtime_error(std::string("Could not ") + stepName(kind) + " " + path.string() + ": " +
                         std::strerror(code)),
      kind(kind),
      code(code),
      path(path) {}

ChromeBridgeServer::ChromeBridgeServer(PostToMain postToMain) : ChromeBridgeServer(std::move(postToMain), Options{}) {}

ChromeBridgeServer::ChromeBridgeServer(PostToMain postToMain, Options options)
    : postToMain_(std::move(postToMain)), options_(std::move(options)), readBuffer_(readSize) {}

ChromeBridgeServer::~ChromeBridgeServer() {
    stop();
}

void ChromeBridgeServer::start(const std::filesystem::path& path) {
    auto fail = [&](BridgeServerError::Kind kind, int code) { throw BridgeServerError(kind, code, path); };

    files::createDirectories(path.parent_path(), 0700);
    // A socket left by an earlier run (or taken over from another instance).
    ::unlink(path.c_str());
    FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!listener.isOpen()) fail(BridgeServerError::Kind::createSocket, errno);
    std::optional<sockaddr_un> address = UnixSocketAddress::make(path);
    if (!address) fail(BridgeServerError::Kind::pathTooLong, ENAMETOOLONG);
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        fail(BridgeServerError::Kind::bind, errno);
    }
    if (::chmod(path.c_str(), 0600) != 0) fail(BridgeServerError::Kind::setPermissions, errno);
    if (::listen(listener.get(), backlog) != 0) fail(BridgeServerError::Kind::listen, errno);
    FileDescriptor wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!wake.isOpen()) fail(BridgeServerError::Kind::startLoop, errno);

    // Members are set only once every step has succeeded, so a throw leaves the server as it was
    // and the local descriptors close themselves.
    listener_ = std::move(listener);
    wake_ = std::move(wake);
    // The public handlers are copied here, so changes to onMessage or onDisconnect after start
    // never reach the thread.
    messageHandler_ = onMessage;
    disconnectHandler_ = onDisconnect;
    stopping_ = false;
    // The thread starts last, after stopping_ is cleared, so run's first check sees false.
    thread_ = std::thread([this] { run(); });
}

void ChromeBridgeServer::sendMessage(const json::Ordered& message, const std::string& connection) {
    send(NativeMessageFramer::frame(AppToExtension::encode(message)), connection);
}

void ChromeBridgeServer::send(std::string framed, const std::string& connection) {
    // Runs later on the server's thread, the only one that touches connections_; if the id has
    // closed meanwhile, the bytes are dropped.
    queue([this, framed = std::move(framed), connection]() mutable {
        auto found = connections_.find(connection);
        if (found != connections_.end() && !found->second->write(std::move(framed))) close(connection);
    });
}

void ChromeBridgeServer::stop() {
    if (thread_.joinable()) {
        // The flag alone is not seen while poll blocks; the eventfd write makes poll return so the
        // loop can test it.
        stopping_ = true;
        wake();
        thread_.join();
    }
    // Cleared after join, once the thread no longer uses them; no disconnect is posted for these
    // connections.
    connections_.clear();
    listener_.reset();
    wake_.reset();
}

void ChromeBridgeServer::queue(Task task) {
    {
        std::lock_guard lock(tasksMutex_);
        tasks_.push_back(std::move(task));
    }
    // Written after the lock is released. Several wakes before the loop reads add up in the
    // eventfd counter, and one read clears them all.
    wake();
}

void ChromeBridgeServer::wake() {
    std::uint64_t one = 1;
    if (wake_.isOpen()) {
        [[maybe_unused]] ssize_t ignored = ::write(wake_.get(), &one, sizeof one);
    }
}

void ChromeBridgeServer::run() {
    std::vector<pollfd> polled;
    std::vector<std::string> ids;
    while (!stopping_) {
        // A listener left in the set while no descriptor is free would wake the loop at once, forever.
        polled.assign({{wake_.get(), POLLIN, 0}, {acceptPausedUntil_ ? -1 : listener_.get(), POLLIN, 0}});
        ids.clear();
        for (const auto& [id, connection] : connections_) {
            short events = POLLIN;
            if (connection->wantsToWrite()) events |= POLLOUT;
            polled.push_back({connection->fd(), events, 0});
            ids.push_back(id);
        }
        int ready = ::poll(polled.data(), polled.size(), pollTimeout());
        // Once the deadline has passed, the next iteration puts the listener back in the set.
        if (acceptPausedUntil_ && std::chrono::steady_clock::now() >= *acceptPausedUntil_) acceptPausedUntil_.reset();
        if (ready < 0) continue;  // EINTR
        // Indices follow the set: 0 is the eventfd, 1 the listener, and connection ids[i] sits at
        // i + 2.
        if (polled[0].revents != 0) runTasks();
        if (polled[1].revents != 0) acceptPending();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            short events = polled[i + 2].revents;
            auto found = connections_.find(ids[i]);
            // A task may have closed it, and a new socket may reuse its number.
            if (events == 0 || found == connections_.end()) continue;
            // Writes go before reads, and a failed flush closes the connection without reading
            // what else it sent.
            if ((events & POLLOUT) != 0 && !found->second->flush()) {
                close(ids[i]);
                continue;
            }
            if ((events & (POLLIN | POLLHUP | POLLERR)) != 0) read(*found->second);
        }
    }
}

int ChromeBridgeServer::pollTimeout() const {
    if (!acceptPausedUntil_) return -1;
    // Rounded up so poll does not wake a little early and spin; 0.3 ms left becomes 1 ms, and a
    // deadline already past gives 0.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*acceptPausedUntil_ - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

void ChromeBridgeServer::runTasks() {
    std::uint64_t count = 0;
    // Reading the eventfd resets its counter, so a wake during the tasks below fires poll again
    // rather than being lost.
    [[maybe_unused]] ssize_t ignored = ::read(wake_.get(), &count, sizeof count);
    std::vector<Task> tasks;
    {
        std::lock_guard lock(tasksMutex_);
        // Swapped out under the lock, so tasks run without holding it and may queue more tasks
        // without deadlocking.
        tasks.swap(tasks_);
    }
    for (Task& task : tasks) task();
}

void ChromeBridgeServer::acceptPending() {
    for (;;) {
        FileDescriptor socket(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (socket.isOpen()) {
            // The loop keeps calling accept4 until it fails, so every connection waiting at one
            // readiness is taken.
            accept(std::move(socket));
        } else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            // Until a connection closes, or the pause has passed.
            acceptPausedUntil_ = std::chrono::steady_clock::now() + options_.acceptPause;
            return;
        } else if (errno != EINTR && errno != ECONNABORTED) {
            return;  // none pending
        }
    }
}

void ChromeBridgeServer::accept(FileDescriptor socket) {
    std::optional<PeerProcess::Credentials> peer = PeerProcess::credentials(socket.get());
    // The socket's mode already keeps other users out; this holds even if the
    // mode was loosened or a connection came in before it was set.
    if (!peer || peer->uid != options_.allowedUser) return;
    const Browser* browser = browserOfPeer(peer->pid, options_.browserForExecutable);
    std::string id = makeUUID();
    // Each connection's key is a fresh UUID, so a reused descriptor number never matches an old
    // id.
    connections_.emplace(id, std::make_unique<BridgeConnection>(id, std::move(socket), browser, options_.maxQueuedBytes));
}

void ChromeBridgeServer::read(BridgeConnection& connection) {
    BridgeConnection::ReadResult result = connection.readAvailable(readBuffer_);
    for (std::string& payload : result.payloads) {
        // Each payload is posted as its own task, in stream order, before any close that the same
        // read causes.
        postToMain_([handler = messageHandler_, id = connection.id(), browser = connection.browser(),
                     payload = std::move(payload)] {
            if (handler) handler(id, browser, payload);
        });
    }
    if (!result.open) close(connection.id());
}

void ChromeBridgeServer::close(const std::string& connection) {
    // Erasing closes the socket; the id outlives the connection for the report.
    std::string id = connection;
    if (connections_.erase(id) == 0) return;
    // Erasing freed a descriptor, so accepting may resume at once instead of waiting out the
    // pause.
    acceptPausedUntil_.reset();
    postToMain_([handler = disconnectHandler_, id] {
        if (handler) handler(id);
    });
}

}  // namespace quendral
