/*
 * Lists running processes by reading the numeric entries of a proc-style folder and keeping each
 * one whose executable can still be resolved. Iteration stops quietly at the first directory
 * error, and the processes gathered up to that point are returned.
 */
#include "platform/process_table.h"

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/file_names.h"

namespace quendral::ProcessTable {
namespace {

std::optional<pid_t> pidNamed(std::string_view name) {
    pid_t pid = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // Only a whole, positive number passes: "self" fails to parse, "12a" leaves end short of the
    // name's end, and "0" is rejected by pid <= 0.
    if (error != std::errc() || end != name.data() + name.size() || pid <= 0) return std::nullopt;
    return pid;
}

}  // namespace

std::vector<Process> running(const std::filesystem::path& procRoot) {
    std::vector<Process> processes;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(procRoot, error), end; !error && entry != end;
         entry.increment(error)) {
        std::optional<pid_t> pid = pidNamed(entry->path().filename().native());
        if (!pid) continue;
        // Processes end while the table is read: what cannot be read is gone.
        if (auto executable = files::executableOf(*pid, procRoot)) processes.push_back({*pid, std::move(*executable)});
    }
    return processes;
}

}  // namespace quendral::ProcessTable
