#include "app/coordination/sync_coordinator.h"

#include <algorithm>
#include <cctype>

#include "core/support/uuid.h"

namespace quendral {
namespace {

// 8 lower-case hexadecimal characters: the only form a writer marker's title
// can carry, so the only one worth keeping.
bool isMacID(std::string_view id) {
    return id.size() == 8 && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::string newMacID() {
    std::string uuid = makeUUID();
    std::erase(uuid, '-');
    std::string id = uuid.substr(0, 8);
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return id;
}

}  // namespace

MacIdentity SyncCoordinator::thisMac() {
    std::optional<std::string> id = services_.defaults.string(macIDKey);
    if (!id || !isMacID(*id)) {
        // A malformed id would never match this computer's own marker, which
        // would then gain a new marker folder on every sync. One made for
        // want of any is a fill-in: an identity in a settings file repaired
        // meanwhile stays this computer's.
        id = newMacID();
        services_.defaults.fillIn([&] { services_.defaults.setString(macIDKey, *id); });
    }
    std::string name = services_.computerName ? services_.computerName() : std::string();
    if (name.empty()) name = "Mac";
    return MacIdentity{*id, name};
}

}  // namespace quendral
