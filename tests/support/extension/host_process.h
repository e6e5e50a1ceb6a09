#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "core/support/file_descriptor.h"
#include "tests/support/extension/frame_channel.h"

namespace quendral::testing {

// The origin a Chrome-family browser passes to the host of the extension.
inline constexpr const char* extensionOrigin = "chrome-extension://incfnekgfkpicchbgelbdjmfomblphfo/";

// For a program started in a home of its own: its XDG folders under `home`,
// Qt offscreen, and no desktop (neither the user's session bus nor the
// system's).
std::map<std::string, std::string> ownHomeEnvironment(const std::filesystem::path& home);

// A native-messaging host started the way a browser starts it: by absolute
// path, the extension's origin as first argument, pipes on its standard
// streams, no other descriptor inherited. This process stays its parent.
// Tests start the application the same way, its output going to a file. It
// is killed when this process ends, however it ends: start it from a thread
// that lasts as long as it may run (a test's main thread).
class HostProcess {
public:
    struct Options {
        std::filesystem::path host;
        std::vector<std::string> arguments = {extensionOrigin};
        // Set on top of this process's environment (HOME, XDG_* of a test).
        std::map<std::string, std::string> environment;
        // Standard streams (0-2) the host starts with closed, as a careless
        // parent may leave them.
        std::vector<int> closedStreams = {};
        // Standard output and error go to this file rather than to pipes
        // (a program that writes much would fill a pipe nobody reads).
        std::optional<std::filesystem::path> outputFile = {};
        // Held to file permissions as a user's program is, also when the test
        // runs as root: root's rights to read and write past them are dropped.
        bool heldToPermissions = false;
    };

    // Starts the host; throws std::runtime_error when it cannot.
    explicit HostProcess(const Options& options);
    // Kills a host still running and reaps it.
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Writes to the host's standard input, reads its standard output.
    FrameChannel& channel() { return channel_; }
    // The extension's port closes: the host's standard input ends.
    void closeInput();

    // Ends the host at once (SIGKILL).
    void kill();
    // Sends a signal while it runs.
    void sendSignal(int signal);
    // The exit status (128 + signal when killed), or nothing when it still
    // runs after the time-out.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Everything the host wrote to standard error; complete once it exited.
    const std::string& errorOutput();

private:
    pid_t pid_ = -1;
    FileDescriptor input_;   // the host's standard input
    FileDescriptor output_;  // the host's standard output
    FileDescriptor errors_;  // the host's standard error
    FileDescriptor exited_;  // a pidfd, readable once the host ended
    FrameChannel channel_;
    std::optional<int> status_;
    std::string errorText_;
};

}  // namespace quendral::testing
