#pragma once

#include <filesystem>
#include <vector>

namespace quendral {

// The user's folders that both programs find their files under. Read from
// the environment in one place (fromEnvironment, once at start) and passed
// to whatever needs a location, so that tests give their own.
struct UserPaths {
    std::filesystem::path home;     // $HOME, else the password database's, else "/"
    std::filesystem::path data;     // $XDG_DATA_HOME, else home/.local/share
    std::filesystem::path config;   // $XDG_CONFIG_HOME, else home/.config
    std::filesystem::path runtime;  // $XDG_RUNTIME_DIR; empty when the session names none
    // $XDG_DATA_DIRS, else /usr/local/share and /usr/share.
    std::vector<std::filesystem::path> systemData;

    // Relative values are invalid by the XDG rules and count as unset.
    static UserPaths fromEnvironment();
    // Every folder at its default under `home`; no runtime folder.
    static UserPaths underHome(const std::filesystem::path& home);

    friend bool operator==(const UserPaths&, const UserPaths&) = default;
};

}  // namespace quendral
