#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/user_paths.h"

namespace quendral {

// One Chrome-family browser the system works with. The catalogue (`all`) is
// fixed; Safari is not in it.
struct Browser {
    enum class Family {
        chrome, brave, edge, vivaldi, chromium, arc, dia, comet, opera, yandex, whale, thorium, helium, wavebox, epic
    };

    // Where the browser lives on a Linux desktop. Empty lists mean no Linux
    // build is known.
    struct LinuxInstall {
        // Relative to $XDG_CONFIG_HOME, in order of preference.
        std::vector<std::string> dataPaths;
        // Freedesktop application ids (desktop entry names without ".desktop").
        std::vector<std::string> desktopFileIDs;
        // Absolute folders holding the main executable of the browser.
        std::vector<std::string> executableDirectories;

        friend bool operator==(const LinuxInstall&, const LinuxInstall&) = default;
    };

    // The folder the data paths are relative to, and which list of paths
    // applies there.
    struct DataRoot {
        enum class System { macOS, linuxDesktop };
        System system = System::linuxDesktop;
        std::filesystem::path folder;

        // home/Library/Application Support.
        static DataRoot macOS(const std::filesystem::path& home);
        // The config folder ($XDG_CONFIG_HOME, by default ~/.config).
        static DataRoot linuxDesktop(const std::filesystem::path& config);
        // The running system's, for the user's folders.
        static DataRoot of(const UserPaths& paths);

        friend bool operator==(const DataRoot&, const DataRoot&) = default;
    };

    std::string id;
    std::string name;
    std::string bundleIdentifier;
    // macOS data folders, relative to ~/Library/Application Support, in order
    // of preference; at least one.
    std::vector<std::string> dataPaths;
    Family family = Family::chrome;
    LinuxInstall linuxInstall;

    Browser(std::string id, std::string name, std::string bundleIdentifier, std::vector<std::string> dataPaths,
            Family family, LinuxInstall linuxInstall = {});
    Browser(std::string id, std::string name, std::string bundleIdentifier, std::string dataPath, Family family,
            LinuxInstall linuxInstall = {});

    const std::string& dataPath() const { return dataPaths.front(); }
    bool isChrome() const { return family == Family::chrome; }

    // The relative data paths that apply on a system.
    const std::vector<std::string>& relativeDataPaths(DataRoot::System system) const;

    // One folder per data path of the root's system, in order; on Linux empty
    // for a browser without a Linux build.
    std::vector<std::filesystem::path> dataDirectories(const DataRoot& root) const;
    // The first of dataDirectories that exists (file or folder), else the
    // first; nothing only when the browser has no folder on that system.
    std::optional<std::filesystem::path> dataDirectory(const DataRoot& root) const;
    // The dataDirectories of every catalogue browser of this family, in
    // catalogue order, without testing existence.
    std::vector<std::filesystem::path> familyDirectories(const DataRoot& root) const;

    friend bool operator==(const Browser&, const Browser&) = default;

    // The catalogue, in its fixed order; built once, never changed.
    static const std::vector<Browser>& all();
    // Every distinct folder among the dataDirectories of all entries, in
    // catalogue order (the shared "Chromium" folder once).
    static std::vector<std::filesystem::path> distinctDataDirectories(const DataRoot& root);

    // The first entry whose id is exactly `id`.
    static const Browser* withID(std::string_view id);
    // The first entry whose bundle identifier equals `identifier`, ignoring letter case.
    static const Browser* withBundleIdentifier(std::string_view identifier);
    // The first entry with that desktop-file id ("google-chrome" or
    // "google-chrome.desktop").
    static const Browser* withDesktopFileID(std::string_view desktopFileID);
    // Linux: the first entry whose executable folders hold this executable
    // (a process's /proc/PID/exe, which may end in " (deleted)" after an update).
    static const Browser* withExecutable(const std::filesystem::path& executable);

    // The outermost application bundle (a folder ending in ".app" or
    // ".app.bundle") that contains the absolute path, walking from "/".
    static std::optional<std::filesystem::path> outermostApp(std::string_view executablePath);

    static const char* rawValue(Family family);
    static std::optional<Family> familyFromRawValue(std::string_view text);
};

// The folders in their order, each once where it first appears: catalogue
// browsers may share a data folder (Chromium and its ungoogled build).
std::vector<std::filesystem::path> distinctFolders(std::vector<std::filesystem::path> folders);

}  // namespace quendral

template <>
struct std::hash<quendral::Browser> {
    std::size_t operator()(const quendral::Browser& browser) const noexcept;
};
