#pragma once

#include <filesystem>
#include <optional>

#include <sys/types.h>

// What the system tells about the process at the other end of a local socket.
namespace quendral::PeerProcess {

struct Credentials {
    pid_t pid = 0;
    uid_t uid = 0;
};

// The peer's process and user as they were when it connected.
std::optional<Credentials> credentials(int socket);

// The parent of a running process (/proc/PID/stat).
std::optional<pid_t> parentOf(pid_t pid);

}  // namespace quendral::PeerProcess
