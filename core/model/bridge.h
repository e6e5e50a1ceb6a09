#pragma once

#include <filesystem>
#include <string_view>

namespace quendral::Bridge {

// The names both programs agree on. Nothing here creates or checks a file.
inline constexpr std::string_view appBundleIdentifier = "app.quendral.mac";
inline constexpr std::string_view nativeHostName = "app.quendral.host";
inline constexpr std::string_view hostExecutableName = "quendral-host";
inline constexpr std::string_view extensionID = "incfnekgfkpicchbgelbdjmfomblphfo";

// The home folder of the current user: $HOME, else the password database.
std::filesystem::path homeDirectory();

// Linux: $XDG_DATA_HOME/Quendral (default ~/.local/share/Quendral);
// macOS: ~/Library/Application Support/Quendral. Computed afresh on each call.
std::filesystem::path supportDirectory();
std::filesystem::path socketURL();       // supportDirectory()/bridge.sock
std::filesystem::path quitMarkerURL();   // supportDirectory()/quit-by-user

}  // namespace quendral::Bridge
