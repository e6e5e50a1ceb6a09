#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include <sys/types.h>

namespace quendral::ProcessTable {

// One running process whose executable could be read.
struct Process {
    pid_t pid = 0;
    std::filesystem::path executable;
    friend bool operator==(const Process&, const Process&) = default;
};

// The processes in a proc file system (tests give a folder of their own),
// in no particular order. Those of other users, whose executable may not be
// read, are left out.
std::vector<Process> running(const std::filesystem::path& procRoot = "/proc");

}  // namespace quendral::ProcessTable
