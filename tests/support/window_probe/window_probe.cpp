/*
 * The test's client for the preloaded window probe: it gives the environment that loads the probe,
 * sends one command line per connection over a Unix socket, and reads until the probe closes.
 * Listing replies are split into lines, and action replies count as success only when they are
 * exactly "ok".
 */
#include "tests/support/window_probe/window_probe.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sstream>

#include <sys/socket.h>
#include <sys/un.h>

#include "core/bridge/unix_socket_address.h"
#include "core/support/file_descriptor.h"

namespace quendral::testing {

std::map<std::string, std::string> WindowProbe::environment() const {
    std::string sanitizer = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
    // Preloaded, the probe comes before the sanitisers' runtime, which a
    // sanitised application otherwise refuses; the probe is built with the
    // same runtime, so the order does no harm.
    if (!sanitizer.empty()) sanitizer += ':';
    // Appended after any options the test already set.
    sanitizer += "verify_asan_link_order=0";
    return {{"LD_PRELOAD", QUENDRAL_WINDOW_PROBE_LIBRARY},
            {"QUENDRAL_WINDOW_PROBE", socket_.string()},
            {"ASAN_OPTIONS", sanitizer}};
}

std::string WindowProbe::ask(const std::string& command) const {
    std::optional<sockaddr_un> address = UnixSocketAddress::make(socket_);
    // SOCK_CLOEXEC keeps the socket out of any process started with exec while it is open.
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Any failure to connect gives an empty reply, the same as no answer, so shownWindows() is
    // empty until the application listens.
    if (!address || !socket.isOpen() ||
        ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        return {};
    }
    if (!writeAll(socket.get(), command + "\n")) return {};
    std::string reply;
    char buffer[1024];
    // The probe disconnects after writing its reply, so recv returning 0 ends the read; an error
    // ends it too and keeps what arrived.
    for (ssize_t got; (got = ::recv(socket.get(), buffer, sizeof buffer, 0)) > 0;) {
        reply.append(buffer, static_cast<std::size_t>(got));
    }
    return reply;
}

std::vector<std::string> WindowProbe::windows(const std::string& command) const {
    std::vector<std::string> windows;
    // An empty reply yields no lines and so an empty list.
    std::istringstream lines(ask(command));
    for (std::string line; std::getline(lines, line);) windows.push_back(line);
    return windows;
}

std::vector<std::string> WindowProbe::shownWindows() const {
    return windows("shown");
}

bool WindowProbe::shows(const std::string& windowClass) const {
    std::vector<std::string> windows = shownWindows();
    return std::find(windows.begin(), windows.end(), windowClass) != windows.end();
}

bool WindowProbe::click(const std::string& name) const {
    // "none", "unknown" and an empty reply all give false.
    return ask("click " + name) == "ok";
}

bool WindowProbe::chooseTab(const std::string& name, int index) const {
    return ask("tab " + name + " " + std::to_string(index)) == "ok";
}

bool WindowProbe::close(const std::string& windowClass) const {
    return ask("close " + windowClass) == "ok";
}

bool WindowProbe::ping() const {
    // Any reply other than exactly "pong", including none, is false.
    return ask("ping") == "pong";
}

}  // namespace quendral::testing
