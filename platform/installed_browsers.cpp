/*
 * Finds installed browsers by looking up each catalogue browser's desktop file IDs in the XDG
 * application folders and keeping the first entry that passes usable(). installed() also drops a
 * browser whose entry resolves to a file already listed. open() uses the same desktopEntry()
 * lookup, so it starts a listed browser through the same entry. Nothing is cached: every call
 * reads the folders again.
 */
#include "platform/installed_browsers.h"

#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string_view>

namespace quendral {

namespace fs = std::filesystem;

InstalledBrowsers::InstalledBrowsers(const UserPaths& paths, std::vector<fs::path> searchPath,
                                     ProcessLauncher::Launch launch)
    : home_(paths.home),
      applicationFolders_(DesktopEntryFile::applicationFolders(paths)),
      searchPath_(std::move(searchPath)),
      launch_(std::move(launch)) {}

std::vector<fs::path> InstalledBrowsers::searchPathFromEnvironment() {
    std::vector<fs::path> folders;
    const char* path = std::getenv("PATH");
    // An unset PATH is treated as empty and gives no folders.
    std::string_view list = path != nullptr ? path : "";
    while (!list.empty()) {
        std::size_t colon = list.find(':');
        std::string_view entry = list.substr(0, colon);
        // Empty and relative entries are dropped. Example: "/usr/bin::bin:/opt/x" yields /usr/bin
        // and /opt/x.
        if (entry.starts_with('/')) folders.emplace_back(entry);
        // With no colon left, the last entry has been taken and the loop ends.
        list = colon == std::string_view::npos ? std::string_view{} : list.substr(colon + 1);
    }
    return folders;
}

std::vector<BrowserApp> InstalledBrowsers::installed() const {
    std::vector<BrowserApp> apps;
    std::error_code error;
    // The error-code overload never throws: a folder that cannot be read counts as missing.
    if (fs::is_directory(home_ / "Library/Safari", error)) apps.push_back(BrowserApp::safari());
    std::set<fs::path> entries;
    for (const Browser& browser : Browser::all()) {
        BrowserApp app = BrowserApp::of(browser);
        std::optional<DesktopEntryFile> entry = desktopEntry(app);
        if (!entry) continue;
        // weakly_canonical follows links, so two IDs that point to one file match. If it fails,
        // the path as found is kept, so the browser is still listed.
        fs::path resolved = fs::weakly_canonical(entry->file(), error);
        if (error) resolved = entry->file();
        // insert() returns false for a file already seen, so only the first browser with that file
        // is kept.
        if (entries.insert(resolved).second) apps.push_back(std::move(app));
    }
    return apps;
}

std::optional<DesktopEntryFile> InstalledBrowsers::desktopEntry(const BrowserApp& app) const {
    if (!app.browser) return std::nullopt;
    for (const std::string& id : app.browser->linuxInstall.desktopFileIDs) {
        std::optional<fs::path> file = DesktopEntryFile::find(id, applicationFolders_);
        if (!file) continue;
        std::optional<DesktopEntryFile> entry = DesktopEntryFile::read(*file);
        // An entry that is missing, unreadable or unusable does not end the search; the next ID is
        // tried.
        if (entry && usable(*entry)) return entry;
    }
    return std::nullopt;
}

void InstalledBrowsers::open(const BrowserApp& app, const std::string& url) const {
    // With no launcher, nothing starts at all, not even the default handler.
    if (!launch_) return;
    if (std::optional<DesktopEntryFile> entry = desktopEntry(app)) {
        // Falls back to the default handler when the entry gives no command for this address or
        // the launch fails.
        if (auto command = entry->command(url); command && launch_(*command)) return;
    }
    launch_(ProcessLauncher::defaultHandlerCommand(url));
}

bool InstalledBrowsers::usable(const DesktopEntryFile& entry) const {
    // Only an explicit true hides the entry; a missing or unparsed value does not.
    if (entry.boolean("Hidden") == true) return false;
    if (auto type = entry.value("Type"); type && *type != "Application") return false;
    if (!entry.command()) return false;
    std::optional<std::string> tryExec = entry.value("TryExec");
    // An empty TryExec counts as no TryExec.
    return !tryExec || tryExec->empty() || programExists(*tryExec);
}

bool InstalledBrowsers::programExists(const std::string& program) const {
    auto isExecutable = [](const fs::path& file) {
        std::error_code error;
        return fs::is_regular_file(file, error) && ::access(file.c_str(), X_OK) == 0;
    };
    // A name containing a slash must be absolute. A relative one such as "bin/x" is refused rather
    // than resolved against the current folder.
    if (program.find('/') != std::string::npos) return fs::path(program).is_absolute() && isExecutable(program);
    for (const fs::path& folder : searchPath_) {
        if (isExecutable(folder / program)) return true;
    }
    return false;
}

}  // namespace quendral
