#include "app/bridge/peer_process.h"

#include <charconv>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

#include "core/support/atomic_file.h"

namespace quendral::PeerProcess {

std::optional<Credentials> credentials(int socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) {
        return std::nullopt;
    }
    return Credentials{peer.pid, peer.uid};
}

std::optional<pid_t> parentOf(pid_t pid, const std::filesystem::path& procRoot) {
    if (pid < 1) return std::nullopt;
    std::string stat;
    try {
        // A peer that ends between open and read fails the read (ESRCH).
        stat = files::readFile(procRoot / std::to_string(pid) / "stat");
    } catch (const files::FileError&) {
        return std::nullopt;
    }
    // "PID (command) STATE PPID ...": the command may hold spaces and
    // parentheses, so the fields start after the last ')'.
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 >= stat.size()) return std::nullopt;
    const char* field = stat.data() + close + 4;  // past ") S "
    pid_t parent = 0;
    auto [end, error] = std::from_chars(field, stat.data() + stat.size(), parent);
    if (error != std::errc{} || end == field || parent < 1) return std::nullopt;
    return parent;
}

}  // namespace quendral::PeerProcess
