/*
 * Runs the native-messaging host. It connects to the application's Unix socket, starting the
 * application when the socket does not answer and the user has not quit it. It then relays bytes
 * both ways until one side ends, or else reports failure on standard error and to the extension.
 */
#include "host/host.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/bridge/native_message_framer.h"
#include "core/bridge/unix_socket_address.h"
#include "core/model/bridge.h"
#include "host/app_launcher.h"

namespace quendral::Host {
namespace {

bool quitByUser(const UserPaths& paths) {
    // The user's quit leaves a marker file, whose presence alone is tested.
    return ::access(Bridge::quitMarkerURL(paths).c_str(), F_OK) == 0;
}

}  // namespace

void main(const char* argv0) {
    // A closed peer then fails the write instead of killing the relay.
    ::signal(SIGPIPE, SIG_IGN);
    // This must come before any socket is opened, so the socket cannot land on descriptors 0 to 2.
    openStandardStreams();
    UserPaths paths = UserPaths::fromEnvironment();
    std::optional<FileDescriptor> socket = connectToBridge(paths);
    if (!socket) socket = launchAppAndConnect(argv0, paths);
    if (!socket) failNotReachable();
    relay(std::move(*socket));
}

void openStandardStreams() {
    // In order: each open takes the lowest free number, the one just found closed.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        // A descriptor counts as closed only when F_GETFD fails with EBADF.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (::open("/dev/null", O_RDWR) != fd) ::_exit(1);
    }
}

std::optional<FileDescriptor> connectToBridge(const UserPaths& paths) {
    std::optional<sockaddr_un> address = UnixSocketAddress::make(Bridge::socketURL(paths));
    if (!address) return std::nullopt;
    // SOCK_CLOEXEC keeps this socket out of the application launched in launchAppAndConnect.
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.isOpen()) return std::nullopt;
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        return std::nullopt;
    }
    return socket;
}

std::optional<FileDescriptor> launchAppAndConnect(const char* argv0, const UserPaths& paths) {
    if (quitByUser(paths)) return std::nullopt;
    if (auto command = AppLauncher::applicationCommand(argv0, paths)) AppLauncher::launchDetached(*command);
    // The sleep comes before each attempt: 50 attempts of 100 ms wait about 5 s. This runs even
    // when no launch command was found.
    for (int attempt = 0; attempt < connectionAttempts; ++attempt) {
        ::usleep(attemptDelayMicroseconds);
        if (auto socket = connectToBridge(paths)) return socket;
    }
    return std::nullopt;
}

void relay(FileDescriptor socket) {
    // Both threads outlive any scope here; the process ends under them.
    int fd = socket.release();
    std::thread([fd] {
        pump(STDIN_FILENO, fd);
        ::_exit(0);
    }).detach();
    std::thread([fd] {
        pump(fd, STDOUT_FILENO);
        ::_exit(0);
    }).detach();
    // The main thread only waits; the threads end the process with _exit.
    for (;;) ::pause();
}

void pump(int from, int to) {
    std::vector<char> buffer(relayBufferSize);
    for (;;) {
        ssize_t count = ::read(from, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) continue;
        // A read of zero is end of stream, and any error other than EINTR also stops the copy.
        if (count <= 0) return;
        if (!writeAll(to, {buffer.data(), static_cast<std::size_t>(count)})) return;
    }
}

void failNotReachable() {
    writeAll(STDERR_FILENO, failureLine);
    // Framed, so the extension reads it as a native message and not only the plain line.
    writeAll(STDOUT_FILENO, NativeMessageFramer::frame(failureMessage));
    ::_exit(1);
}

}  // namespace quendral::Host
