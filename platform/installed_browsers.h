#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/support/desktop_entry_file.h"
#include "core/support/user_paths.h"
#include "platform/browser_app.h"
#include "platform/process_launcher.h"

namespace quendral {

// The browsers installed on this computer, found afresh on every call:
// Safari when ~/Library/Safari exists (there is no Safari on Linux, but a
// user with its bookmarks file there can use it as the reference), then each
// catalogue browser with a usable desktop entry in the XDG application
// folders, in catalogue order. Rows whose entries resolve to the same file
// appear once, as the first of them.
class InstalledBrowsers {
public:
    // `searchPath`: the folders a bare TryExec name is looked for in ($PATH).
    InstalledBrowsers(const UserPaths& paths, std::vector<std::filesystem::path> searchPath,
                      ProcessLauncher::Launch launch = ProcessLauncher::startDetached);

    // $PATH's absolute folders.
    static std::vector<std::filesystem::path> searchPathFromEnvironment();

    std::vector<BrowserApp> installed() const;

    // The desktop entry a browser is started through; nothing for Safari and
    // for a browser that is not installed.
    std::optional<DesktopEntryFile> desktopEntry(const BrowserApp& app) const;

    // Opens the address with the browser: its entry's command with the
    // address as one argument (never through a shell). A browser that is not
    // installed, or does not start, leaves it to the default handler.
    void open(const BrowserApp& app, const std::string& url) const;

private:
    // Present, not hidden, an application, and its TryExec program there.
    bool usable(const DesktopEntryFile& entry) const;
    bool programExists(const std::string& program) const;

    std::filesystem::path home_;
    std::vector<std::filesystem::path> applicationFolders_;
    std::vector<std::filesystem::path> searchPath_;
    ProcessLauncher::Launch launch_;
};

}  // namespace quendral
