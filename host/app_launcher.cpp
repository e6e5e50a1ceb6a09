#include "host/app_launcher.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/model/bridge.h"
#include "core/support/desktop_entry_file.h"
#include "core/support/file_names.h"

namespace quendral::AppLauncher {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> ownExecutable(const char* argv0) {
    if (std::optional<fs::path> linked = files::readExecutableLink("/proc/self/exe")) return linked;
    if (argv0 == nullptr || argv0[0] == '\0') return std::nullopt;
    if (char* resolved = ::realpath(argv0, nullptr)) {
        fs::path path(resolved);
        std::free(resolved);
        return path;
    }
    return std::nullopt;
}

void closeInheritedDescriptors() {
    if (::close_range(3, ~0U, 0) == 0) return;
    rlimit limit{};
    int highest = (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
                      ? static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 65536))
                      : 65536;
    for (int fd = 3; fd < highest; ++fd) ::close(fd);
}

// Runs in the forked grandchild, which is alone in its process: only calls
// that are safe after fork.
[[noreturn]] void execDetached(char* const* argv) {
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
    }
    closeInheritedDescriptors();
    // Ignored signals (the host ignores SIGPIPE) would survive exec.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &standard, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::chdir("/") != 0) ::_exit(127);
    ::execvp(argv[0], argv);
    ::_exit(127);
}

}  // namespace

std::optional<fs::path> enclosingApp(const char* argv0) {
    std::optional<fs::path> self = ownExecutable(argv0);
    if (!self) return std::nullopt;
    fs::path app = self->parent_path() / applicationExecutableName;
    struct stat info {};
    if (::stat(app.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || ::access(app.c_str(), X_OK) != 0) {
        return std::nullopt;
    }
    return app;
}

std::optional<std::vector<std::string>> applicationCommand(const char* argv0, const UserPaths& paths) {
    std::optional<std::vector<std::string>> command;
    if (auto app = enclosingApp(argv0)) {
        command = std::vector<std::string>{app->string()};
    } else if (auto file = DesktopEntryFile::find(Bridge::appBundleIdentifier,
                                                  DesktopEntryFile::applicationFolders(paths))) {
        // Started without a document: the entry's file and address codes stand for nothing.
        if (auto entry = DesktopEntryFile::read(*file)) command = entry->command();
    }
    if (command) command->emplace_back(Bridge::launchedByHostArgument);
    return command;
}

void launchDetached(const std::vector<std::string>& command) {
    if (command.empty()) return;
    std::vector<char*> argv;
    for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t child = ::fork();
    if (child < 0) return;
    if (child == 0) {
        // The middle process leads a new session and leaves at once, so the
        // application is nobody's child here and never a zombie of the host.
        ::setsid();
        pid_t grandchild = ::fork();
        if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
        execDetached(argv.data());
    }
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace quendral::AppLauncher
