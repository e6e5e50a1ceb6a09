#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quendral::ProcessLauncher {

// Starts a program; true when it started. Injected so that tests see what
// would be started.
using Launch = std::function<bool(const std::vector<std::string>& arguments)>;

// Starts arguments[0] with the other arguments exactly as given, never
// through a shell, detached from this process (it outlives the application).
bool startDetached(const std::vector<std::string>& arguments);

// The command that opens an address with the desktop's default handler.
std::vector<std::string> defaultHandlerCommand(const std::string& url);

}  // namespace quendral::ProcessLauncher
