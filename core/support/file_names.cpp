/*
 * Helpers for names from outside the program: a check that a name is a single safe path component,
 * and reading a process's executable path from its proc link.
 */
#include "core/support/file_names.h"

#include <climits>
#include <string>

#include <unistd.h>

namespace quendral::files {

bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::optional<std::filesystem::path> readExecutableLink(const std::filesystem::path& link) {
    char buffer[PATH_MAX];
    ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
    // An error or an empty result gives nothing. A result that fills the whole buffer may have
    // been cut short by readlink, so it is rejected too.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return std::nullopt;
    std::string path(buffer, static_cast<std::size_t>(length));
    constexpr std::string_view deleted = " (deleted)";
    if (path.ends_with(deleted)) path.resize(path.size() - deleted.size());
    return std::filesystem::path(path);
}

std::optional<std::filesystem::path> executableOf(pid_t pid, const std::filesystem::path& procRoot) {
    // Zero and negative pids never name a process folder, so they are rejected before any path is
    // built.
    if (pid < 1) return std::nullopt;
    return readExecutableLink(procRoot / std::to_string(pid) / "exe");
}

}  // namespace quendral::files
