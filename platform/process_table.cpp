#include "platform/process_table.h"

#include <unistd.h>

#include <charconv>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace quendral::ProcessTable {
namespace {

std::optional<pid_t> pidNamed(std::string_view name) {
    pid_t pid = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end != name.data() + name.size() || pid <= 0) return std::nullopt;
    return pid;
}

}  // namespace

std::optional<std::filesystem::path> executableOf(pid_t pid, const std::filesystem::path& procRoot) {
    std::filesystem::path link = procRoot / std::to_string(pid) / "exe";
    std::vector<char> buffer(4096);
    ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
    std::string_view target(buffer.data(), static_cast<std::size_t>(length));
    constexpr std::string_view deleted = " (deleted)";
    if (target.ends_with(deleted)) target.remove_suffix(deleted.size());
    return std::filesystem::path(target);
}

std::vector<Process> running(const std::filesystem::path& procRoot) {
    std::vector<Process> processes;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(procRoot, error), end; !error && entry != end;
         entry.increment(error)) {
        std::optional<pid_t> pid = pidNamed(entry->path().filename().native());
        if (!pid) continue;
        // Processes end while the table is read: what cannot be read is gone.
        if (auto executable = executableOf(*pid, procRoot)) processes.push_back({*pid, std::move(*executable)});
    }
    return processes;
}

}  // namespace quendral::ProcessTable
