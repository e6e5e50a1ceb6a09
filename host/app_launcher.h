#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/user_paths.h"

namespace quendral::AppLauncher {

// The application's executable, installed in the same folder as the host.
inline constexpr std::string_view applicationExecutableName = "Quendral";

// The executable `Quendral` beside this program's own executable (found
// through /proc/self/exe, else `argv0`), when it is there and may be run.
std::optional<std::filesystem::path> enclosingApp(const char* argv0);

// How to start the application: the enclosing one, else the command of the
// desktop entry named after the application's identifier, followed by
// Bridge::launchedByHostArgument; nothing when neither is there.
std::optional<std::vector<std::string>> applicationCommand(const char* argv0, const UserPaths& paths);

// Starts the command in a new session, reparented away from this process,
// with standard streams on /dev/null, no other inherited descriptor and
// default signal handling, so that it holds none of the browser's pipes.
// Returns without looking at whether the program started.
void launchDetached(const std::vector<std::string>& command);

}  // namespace quendral::AppLauncher
