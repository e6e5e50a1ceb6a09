#pragma once

#include <chrono>
#include <filesystem>

#include <sys/types.h>

namespace quendral::testing {

// How long a test waits for the browser (its start, its extension's
// answers, the files it writes, its end) before calling it a hang: far more
// than it needs, as a loaded two-core machine running the suite under the
// sanitizers can be slow.
inline constexpr std::chrono::seconds browserLimit{180};

// Debian's Chromium, headless, with a profile folder and an unpacked
// extension of the test's, in a process group of its own so that all its
// processes end together. Its output goes to a log file.
class ChromiumProcess {
public:
    static constexpr const char* program = "/usr/bin/chromium";
    static bool installed();

    ChromiumProcess(const std::filesystem::path& userDataDirectory, const std::filesystem::path& extension,
                    const std::filesystem::path& log);
    // Kills what still runs.
    ~ChromiumProcess();
    ChromiumProcess(const ChromiumProcess&) = delete;
    ChromiumProcess& operator=(const ChromiumProcess&) = delete;

    // Closes the browser as a user would (SIGTERM): it writes its files on
    // the way out. False when it did not end in time.
    bool close(std::chrono::milliseconds timeout = browserLimit);

private:
    pid_t pid_ = -1;
    bool ended_ = false;
};

}  // namespace quendral::testing
