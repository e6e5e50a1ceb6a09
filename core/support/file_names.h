#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include <sys/types.h>

namespace quendral::files {

// Whether a name read from outside may become one path component: not empty,
// not "." or "..", no "/" and no NUL. Anything else could lead out of the
// folder it is joined to.
bool isPlainName(std::string_view name);

// The program file that a /proc/PID/exe link (or /proc/self/exe) names.
// Once the file was replaced while it ran (an update), the kernel adds
// " (deleted)", which is left out: the name still tells the folder. Nothing
// when the link cannot be read.
std::optional<std::filesystem::path> readExecutableLink(const std::filesystem::path& link);

// A running process's executable, read from PID/exe in a proc file system
// (tests give a folder of their own) as readExecutableLink does. Nothing for
// a pid below 1, or once the process ended or belongs to another user.
std::optional<std::filesystem::path> executableOf(pid_t pid, const std::filesystem::path& procRoot = "/proc");

}  // namespace quendral::files
