/*
 * Builds the support folder, and the socket and quit-marker paths inside it, from the user's
 * folders, with the platform chosen at compile time.
 */
#include "core/model/bridge.h"

namespace quendral::Bridge {

std::filesystem::path supportDirectory(const UserPaths& paths) {
#ifdef __APPLE__
    return paths.home / "Library/Application Support/Quendral";
#else
    return paths.data / "Quendral";
#endif
}

std::filesystem::path socketURL(const UserPaths& paths) {
    return supportDirectory(paths) / "bridge.sock";
}

std::filesystem::path quitMarkerURL(const UserPaths& paths) {
    return supportDirectory(paths) / "quit-by-user";
}

}  // namespace quendral::Bridge
