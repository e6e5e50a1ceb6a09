/*
 * Starts a host as a child process the way a browser does and follows it until it ends. The
 * constructor builds the pipes, argument strings and environment strings before fork, so the child
 * only duplicates, closes, changes directory and calls execve. The parent keeps its own pipe ends
 * and opens a pidfd to learn of the exit. It then builds the FrameChannel on the host's output and
 * input. waitForExit reaps the child once and caches the decoded status, after which kill and
 * sendSignal no longer signal the pid.
 */
#include "tests/support/extension/host_process.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/common/parent_death.h"

extern char** environ;

namespace quendral::testing {
namespace {

// Both ends are close-on-exec so they do not pass into any program this process runs. The child's
// copies made with dup2 do not carry the flag and so survive its execve.
std::array<FileDescriptor, 2> makePipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    return {FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

}  // namespace

std::map<std::string, std::string> ownHomeEnvironment(const std::filesystem::path& home) {
    return {
        {"HOME", home.string()},
        {"XDG_CONFIG_HOME", (home / ".config").string()},
        {"XDG_DATA_HOME", (home / ".local/share").string()},
        {"XDG_CACHE_HOME", (home / ".cache").string()},
        {"XDG_RUNTIME_DIR", (home / "run").string()},
        {"QT_QPA_PLATFORM", "offscreen"},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home / "no-session-bus").string()},
        {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (home / "no-system-bus").string()},
    };
}

namespace {

// An override replaces any inherited entry of the same name, the name being the text before the
// first '='. With HOME=/a inherited and HOME=/b overridden, only HOME=/b remains, placed after the
// kept inherited entries.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& overrides) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text(*entry);
        if (!overrides.contains(text.substr(0, text.find('=')))) result.push_back(std::move(text));
    }
    for (const auto& [name, value] : overrides) result.push_back(name + "=" + value);
    return result;
}

// The pointers point into texts, which must outlive them and stay unchanged. The trailing null
// ends the list, as execve requires.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// A normal exit with 3 gives 3, and death by SIGKILL (9) gives 128 + 9 = 137.
int decodedStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

HostProcess::HostProcess(const Options& options) : channel_(-1, -1) {
    auto [inputRead, inputWrite] = makePipe();
    auto [outputRead, outputWrite] = makePipe();
    auto [errorRead, errorWrite] = makePipe();
    std::vector<std::string> argumentTexts{options.host.string()};
    argumentTexts.insert(argumentTexts.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> environmentTexts = environmentWith(options.environment);
    std::vector<char*> argv = pointers(argumentTexts);
    std::vector<char*> envp = pointers(environmentTexts);
    std::string folder = options.host.parent_path().string();
    FileDescriptor outputFile;
    if (options.outputFile) {
        outputFile.reset(::open(options.outputFile->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
        if (!outputFile.isOpen()) throw std::runtime_error(std::string("open: ") + std::strerror(errno));
    }

    // Taken before fork, because getpid in the child returns the child's own pid.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid_ == 0) {
        // The child of a threaded process: only calls that are safe after fork.
        endWithParent(parent);
        ::dup2(inputRead.get(), STDIN_FILENO);
        ::dup2(outputFile.isOpen() ? outputFile.get() : outputWrite.get(), STDOUT_FILENO);
        ::dup2(outputFile.isOpen() ? outputFile.get() : errorWrite.get(), STDERR_FILENO);
        ::close_range(3, ~0U, 0);
        // close_range has already closed every descriptor from 3 up, so these closes only leave
        // chosen standard streams shut.
        for (int stream : options.closedStreams) ::close(stream);
        ::signal(SIGPIPE, SIG_DFL);
        // Out of the bounding set, root's overrides are not in the program's
        // capabilities after exec.
        if (options.heldToPermissions && ::geteuid() == 0 &&
            (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE) != 0 || ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH) != 0)) {
            ::_exit(125);
        }
        // The exit codes tell the failing step apart in the status: 125 for the capability drop,
        // 126 for chdir, 127 for execve.
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // Only the parent's ends go into members; the child's ends stay in locals of this constructor.
    input_ = std::move(inputWrite);
    output_ = std::move(outputRead);
    errors_ = std::move(errorRead);
    // The pidfd becomes readable when the child ends, which lets waitForExit wait with a time-out
    // instead of blocking in waitpid. If it cannot be opened, the child is killed before the
    // throw, because no destructor runs for a constructor that throws.
    exited_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
    if (!exited_.isOpen()) {
        kill();
        throw std::runtime_error(std::string("pidfd_open: ") + std::strerror(errno));
    }
    channel_ = FrameChannel(output_.get(), input_.get());
}

// Waits with the default time-out of waitForExit.
HostProcess::~HostProcess() {
    kill();
    waitForExit();
}

// Once status_ is set the child has been reaped, so its pid may already belong to another process
// and must not be signalled.
void HostProcess::kill() {
    if (!status_ && pid_ > 0) ::kill(pid_, SIGKILL);
}

void HostProcess::sendSignal(int signal) {
    if (!status_ && pid_ > 0) ::kill(pid_, signal);
}

void HostProcess::closeInput() {
    channel_.stopWriting();
    input_.reset();
}

// After a success the status is cached, so later calls return it without polling. waitpid runs
// only after the pidfd reported the exit, so it does not block for long.
std::optional<int> HostProcess::waitForExit(std::chrono::milliseconds timeout) {
    if (status_) return status_;
    pollfd polled{exited_.get(), POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&polled, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return std::nullopt;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = decodedStatus(status);
    return status_;
}

// Non-blocking reads stop when the pipe is empty instead of waiting for more. Text accumulates in
// errorText_ across calls, so each call returns everything read so far.
const std::string& HostProcess::errorOutput() {
    ::fcntl(errors_.get(), F_SETFL, O_NONBLOCK);
    char buffer[4096];
    ssize_t count = 0;
    while ((count = ::read(errors_.get(), buffer, sizeof buffer)) > 0) {
        errorText_.append(buffer, static_cast<std::size_t>(count));
    }
    return errorText_;
}

}  // namespace quendral::testing
