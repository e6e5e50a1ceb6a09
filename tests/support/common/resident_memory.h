#pragma once

#include <unistd.h>

#include <fstream>

namespace quendral::testing {

// This process's resident memory in MB, from /proc/self/statm. In the header
// alone: the allocator's test, built without the sanitizers, links none of
// the (sanitized) support libraries.
inline double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

}  // namespace quendral::testing
