/*
 * Starts the browser in a child process with fixed headless flags, a given profile folder and
 * extension, and its output in a log file, and then stops it. The constructor forks and execs. The
 * child ties its life to the parent and leads its own process group, so the whole group can be
 * killed at once. close sends SIGTERM and polls until the child ends. The destructor always kills
 * the group, and reaps the child unless close already did.
 */
#include "tests/support/browser/chromium_process.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/common/parent_death.h"

namespace quendral::testing {

bool ChromiumProcess::installed() {
    return ::access(program, X_OK) == 0;
}

ChromiumProcess::ChromiumProcess(const std::filesystem::path& userDataDirectory,
                                 const std::filesystem::path& extension, const std::filesystem::path& log) {
    std::vector<std::string> arguments{program,
                                       "--headless=new",
                                       "--no-sandbox",
                                       "--no-first-run",
                                       "--disable-background-networking",
                                       "--disable-component-update",
                                       "--disable-sync",
                                       "--disable-default-apps",
                                       "--disable-gpu",
                                       "--disable-quic",
                                       "--user-data-dir=" + userDataDirectory.string(),
                                       "--load-extension=" + extension.string(),
                                       "about:blank"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::string logPath = log.string();
    // Taken before fork so that the child can name its parent.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        endWithParent(parent);
        ::setpgid(0, 0);
        int null = ::open("/dev/null", O_RDONLY);
        int output = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(null, STDIN_FILENO);
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
        ::close_range(3, ~0U, 0);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::setpgid(pid_, pid_);
}

ChromiumProcess::~ChromiumProcess() {
    // A negative pid_ means fork failed, so there is nothing to kill.
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    if (!ended_) {
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

bool ChromiumProcess::close(std::chrono::milliseconds timeout) {
    // Returns true after an earlier successful close, and false when the browser never started.
    if (pid_ <= 0 || ended_) return ended_;
    ::kill(pid_, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // Polled every 20 ms. ended_ records that the child was reaped, so the destructor does not
        // wait for it again.
        pid_t done = ::waitpid(pid_, nullptr, WNOHANG);
        if (done == pid_) {
            ended_ = true;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace quendral::testing
