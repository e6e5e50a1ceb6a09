#include "platform/instance_socket.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <thread>

#include <QLocalSocket>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include "core/bridge/unix_socket_address.h"
#include "core/support/atomic_file.h"
#include "core/support/file_descriptor.h"

namespace quendral {
namespace {

constexpr int backlog = 4;
constexpr std::chrono::milliseconds retryInterval{50};

std::optional<uid_t> peerUser(int socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) return std::nullopt;
    return peer.uid;
}

// Connects the non-blocking `socket`, waiting at most until `deadline` for a
// connection in progress; false with errno set otherwise.
bool connectBy(int socket, const sockaddr_un& address, std::chrono::steady_clock::time_point deadline) {
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
    if (errno != EINPROGRESS) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd wanted{socket, POLLOUT, 0};
    const int ready = ::poll(&wanted, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
    if (ready <= 0) {
        errno = ready == 0 ? EAGAIN : errno;
        return false;
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return false;
    errno = error;
    return error == 0;
}

}  // namespace

InstanceSocket::InstanceSocket(const std::filesystem::path& supportFolder, std::function<void()> show, uid_t owner)
    : path_(supportFolder / fileName), show_(std::move(show)), owner_(owner) {
    auto fail = [&](const char* operation) { throw files::FileError(path_, errno, operation); };
    files::createDirectories(supportFolder);
    ::unlink(path_.c_str());
    FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!listener.isOpen()) fail("socket");
    std::optional<sockaddr_un> address = UnixSocketAddress::make(path_);
    if (!address) {
        errno = ENAMETOOLONG;
        fail("bind");
    }
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) fail("bind");
    if (::chmod(path_.c_str(), 0600) != 0) fail("chmod");
    if (::listen(listener.get(), backlog) != 0) fail("listen");
    connect(&server_, &QLocalServer::newConnection, this, &InstanceSocket::accept);
    if (!server_.listen(static_cast<qintptr>(listener.get()))) fail("listen");
    listener.release();
}

InstanceSocket::~InstanceSocket() {
    server_.close();
    ::unlink(path_.c_str());
}

void InstanceSocket::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Another user's process may reach the socket (a folder opened up by
        // hand): it has no say over this user's windows.
        if (peerUser(static_cast<int>(socket->socketDescriptor())) != owner_) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(*socket); });
        read(*socket);
    }
}

void InstanceSocket::read(QLocalSocket& socket) {
    const auto size = static_cast<qint64>(showRequest.size());
    if (socket.bytesAvailable() < size) return;
    const QByteArray request = socket.read(size);
    socket.disconnectFromServer();
    if (std::string_view(request.constData(), static_cast<std::size_t>(request.size())) == showRequest) show_();
}

bool InstanceSocket::askToShow(const std::filesystem::path& supportFolder, std::chrono::milliseconds patience) {
    std::optional<sockaddr_un> address = UnixSocketAddress::make(supportFolder / fileName);
    if (!address) return false;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        // Non-blocking: a blocking connect to an instance whose backlog is
        // full waits for as long as its main thread is busy.
        FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!socket.isOpen()) return false;
        if (connectBy(socket.get(), *address, deadline)) {
            // A few bytes into a fresh socket go whole; an instance that
            // ended meanwhile must not end this one with SIGPIPE.
            return ::send(socket.get(), showRequest.data(), showRequest.size(), MSG_NOSIGNAL) ==
                   static_cast<ssize_t>(showRequest.size());
        }
        // No socket yet, one left by an instance that ended, or an instance
        // too busy to take more connections.
        const bool notYet = errno == ENOENT || errno == ECONNREFUSED || errno == EAGAIN;
        if (!notYet || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(retryInterval);
    }
}

}  // namespace quendral
