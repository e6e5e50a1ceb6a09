#pragma once

#include <filesystem>
#include <string_view>

#include "core/support/user_paths.h"

namespace quendral::Bridge {

// The names both programs agree on. Nothing here creates or checks a file.
inline constexpr std::string_view appBundleIdentifier = "app.quendral.mac";
inline constexpr std::string_view nativeHostName = "app.quendral.host";
inline constexpr std::string_view hostExecutableName = "quendral-host";
inline constexpr std::string_view extensionID = "incfnekgfkpicchbgelbdjmfomblphfo";
// Given by the host when it starts the application: such a launch never
// brings a running instance's menu forward, as the user did not ask for it.
inline constexpr std::string_view launchedByHostArgument = "--launched-by-host";
// Given by the login item's entry: a start at login, which no user asked for either.
inline constexpr std::string_view launchedAtLoginArgument = "--launched-at-login";

// Linux: the data folder's Quendral (by default ~/.local/share/Quendral);
// macOS: ~/Library/Application Support/Quendral.
std::filesystem::path supportDirectory(const UserPaths& paths);
std::filesystem::path socketURL(const UserPaths& paths);      // supportDirectory/bridge.sock
std::filesystem::path quitMarkerURL(const UserPaths& paths);  // supportDirectory/quit-by-user

}  // namespace quendral::Bridge
