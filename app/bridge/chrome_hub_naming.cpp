// Profile naming: finding the name the browser shows for a connected profile
// by matching its tree against the profiles in the browser's own files.

#include <utility>

#include "app/bridge/chrome_hub.h"
#include "core/support/uuid.h"

namespace quendral {

std::vector<std::filesystem::path> namingDirectories(const Browser* browser, const Browser::DataRoot& root) {
    std::vector<std::filesystem::path> folders;
    if (browser != nullptr) {
        folders = browser->familyDirectories(root);
    } else {
        for (const Browser& entry : Browser::all()) {
            if (std::optional<std::filesystem::path> folder = entry.dataDirectory(root)) folders.push_back(*folder);
        }
    }
    // A folder read twice would make each of its profiles tie with itself and never win.
    return distinctFolders(std::move(folders));
}

void ChromeHub::startNaming(const ConnectionID& connection) {
    if (naming_.contains(connection)) return;
    const Profile* found = profileOn(connection);
    // An empty name is a name: the browser shows that profile without one.
    if (found == nullptr || found->name) return;
    naming_.insert(connection);
    main_.post([this, guard = Alive(alive_), connection, profile = *found] {
        if (!guard.expired()) runNaming(connection, profile);
    });
}

void ChromeHub::runNaming(const ConnectionID& connection, const Profile& profile) {
    auto onTree = [this, guard = Alive(alive_), connection, browser = profile.browser](RequestResult result) {
        if (guard.expired()) return;
        const ExtensionMessage* reply = result.reply();
        if (reply == nullptr || reply->type != ExtensionMessage::Kind::tree || !reply->tree) {
            // A failed request or an odd reply: the next pong or change tries again.
            naming_.erase(connection);
            return;
        }
        // The browser's files are read off the main thread, afresh each time.
        background_.post([this, guard, connection, tree = *reply->tree,
                          folders = namingDirectories(browser, browserData_), &main = main_]() mutable {
            auto catalog = std::make_shared<ChromeProfileCatalog>(ChromeProfileCatalog::load(folders));
            main.post([this, guard, connection, tree = std::move(tree), catalog] {
                if (!guard.expired()) finishNaming(connection, *catalog, tree);
            });
        });
    };
    request(AppToExtension::GetTree{makeUUID()}, connection, namingTimeout, std::move(onTree));
}

void ChromeHub::finishNaming(const ConnectionID& connection, const ChromeProfileCatalog& catalog,
                             const ChromeBookmarks& tree) {
    std::optional<ChromeProfileCatalog::Entry> match = catalog.match(tree);
    if (!match) {
        // The browser may not have written the newest bookmarks to disk yet.
        scheduleNamingRetry(connection);
        naming_.erase(connection);
        return;
    }
    // The profile may have gone, or been replaced, while the files were read.
    if (const Profile* found = profileOn(connection)) {
        std::vector<Profile> updated = profiles_;
        Profile& target = updated[static_cast<std::size_t>(found - profiles_.data())];
        target.name = match->name;
        std::string id = target.id;
        setProfiles(std::move(updated));
        if (remember(knownNames_, profileNamesKey, id, match->name)) emit knownNamesChanged();
    }
    naming_.erase(connection);
}

void ChromeHub::scheduleNamingRetry(const ConnectionID& connection) {
    int scheduled = namingRetries_[connection];
    if (scheduled >= static_cast<int>(namingDelays.size())) return;
    namingRetries_[connection] = scheduled + 1;
    // Never cancelled: startNaming does nothing once the connection is gone
    // or its profile has a name.
    clock_.schedule(ClockKind::continuous, namingDelays[static_cast<std::size_t>(scheduled)],
                    [this, guard = Alive(alive_), connection] {
                        if (!guard.expired()) startNaming(connection);
                    });
}

std::optional<std::string> ChromeHub::name(std::string_view profileID) const {
    if (const Profile* found = profile(profileID); found != nullptr && found->name) return found->name;
    auto known = knownNames_.find(std::string(profileID));
    if (known == knownNames_.end()) return std::nullopt;
    return known->second;
}

const Browser* ChromeHub::browser(std::string_view profileID) const {
    if (const Profile* found = profile(profileID); found != nullptr && found->browser != nullptr) {
        return found->browser;
    }
    auto known = knownBrowsers_.find(std::string(profileID));
    return known == knownBrowsers_.end() ? nullptr : Browser::withID(known->second);
}

}  // namespace quendral
