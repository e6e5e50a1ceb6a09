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

// The parent of a running process, read from PID/stat in a proc file system
// (tests give a folder of their own). Nothing once the process ended, even
// while it was being read.
std::optional<pid_t> parentOf(pid_t pid, const std::filesystem::path& procRoot = "/proc");

}  // namespace quendral::PeerProcess
