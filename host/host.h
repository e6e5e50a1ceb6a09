#pragma once

#include <optional>
#include <string_view>

#include "core/support/file_descriptor.h"
#include "core/support/user_paths.h"

// The native-messaging host: the browser starts it for one extension port,
// and it relays that port's bytes, unchanged, to the application's socket.
namespace quendral::Host {

inline constexpr int connectionAttempts = 50;
inline constexpr int attemptDelayMicroseconds = 100'000;
inline constexpr std::size_t relayBufferSize = 65536;
inline constexpr std::string_view failureLine = "quendral-host: Quendral.app is not reachable\n";
inline constexpr std::string_view failureMessage = R"({"type":"error","message":"Quendral is not running"})";

// The whole program; returns only through process exit. The one place the
// host reads the user's folders from the environment.
[[noreturn]] void main(const char* argv0);

// Opens /dev/null on any of descriptors 0-2 that is closed, so that the
// socket never takes a standard stream's number (the relay would then copy
// the application's bytes back to it). Ends the process with status 1 when
// it cannot.
void openStandardStreams();

// One connection to the application's socket, or nothing.
std::optional<FileDescriptor> connectToBridge(const UserPaths& paths);

// Unless the user quit the application, starts it and waits about five
// seconds for its socket.
std::optional<FileDescriptor> launchAppAndConnect(const char* argv0, const UserPaths& paths);

// Copies standard input to the socket and the socket to standard output on
// two threads; the first direction to end ends the process with status 0.
[[noreturn]] void relay(FileDescriptor socket);

// Copies until either descriptor ends or fails.
void pump(int from, int to);

// The line on standard error, the framed error for the extension, status 1.
[[noreturn]] void failNotReachable();

}  // namespace quendral::Host
