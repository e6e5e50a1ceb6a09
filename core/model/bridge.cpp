#include "core/model/bridge.h"

#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

namespace quendral::Bridge {
namespace {

std::filesystem::path absoluteEnvironmentPath(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return {};
    return value;
}

}  // namespace

std::filesystem::path homeDirectory() {
    if (auto home = absoluteEnvironmentPath("HOME"); !home.empty()) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return "/";
}

std::filesystem::path supportDirectory() {
#ifdef __APPLE__
    return homeDirectory() / "Library/Application Support/Quendral";
#else
    std::filesystem::path data = absoluteEnvironmentPath("XDG_DATA_HOME");
    if (data.empty()) data = homeDirectory() / ".local/share";
    return data / "Quendral";
#endif
}

std::filesystem::path socketURL() {
    return supportDirectory() / "bridge.sock";
}

std::filesystem::path quitMarkerURL() {
    return supportDirectory() / "quit-by-user";
}

}  // namespace quendral::Bridge
