/*
 * Works out the user's folders from the environment. Each XDG variable counts only when it holds
 * an absolute path. fromEnvironment starts from the defaults that underHome gives for the home
 * folder, then lets any valid variable replace one of them.
 */
#include "core/support/user_paths.h"

#include <cstdlib>
#include <string_view>

#include <pwd.h>
#include <unistd.h>

namespace quendral {
namespace {

// Returns an empty path when the variable is unset, or holds an empty or relative value, so
// callers test empty() for "unset".
std::filesystem::path absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return {};
    return value;
}

std::filesystem::path homeFolder() {
    if (std::filesystem::path home = absoluteVariable("HOME"); !home.empty()) return home;
    // The password database is asked only when HOME is unset or relative; "/" is the last resort.
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return "/";
}

std::vector<std::filesystem::path> systemDataFolders() {
    const char* variable = std::getenv("XDG_DATA_DIRS");
    // The defaults apply only when the variable is unset or empty. A set list whose entries are
    // all relative yields no folders at all.
    std::string_view list = (variable != nullptr && variable[0] != '\0') ? variable : "/usr/local/share:/usr/share";
    std::vector<std::filesystem::path> folders;
    while (!list.empty()) {
        std::size_t colon = list.find(':');
        std::string_view entry = list.substr(0, colon);
        // Empty and relative entries are skipped, so "/a::rel:/b" gives /a and /b.
        if (!entry.empty() && entry.front() == '/') folders.emplace_back(entry);
        list = colon == std::string_view::npos ? std::string_view{} : list.substr(colon + 1);
    }
    return folders;
}

}  // namespace

UserPaths UserPaths::fromEnvironment() {
    UserPaths paths = underHome(homeFolder());
    if (std::filesystem::path data = absoluteVariable("XDG_DATA_HOME"); !data.empty()) paths.data = data;
    if (std::filesystem::path config = absoluteVariable("XDG_CONFIG_HOME"); !config.empty()) paths.config = config;
    // Unlike data and config, runtime has no default: it stays empty unless the variable is valid.
    paths.runtime = absoluteVariable("XDG_RUNTIME_DIR");
    paths.systemData = systemDataFolders();
    return paths;
}

UserPaths UserPaths::underHome(const std::filesystem::path& home) {
    return UserPaths{.home = home,
                     .data = home / ".local/share",
                     .config = home / ".config",
                     .runtime = {},
                     .systemData = {"/usr/local/share", "/usr/share"}};
}

}  // namespace quendral
