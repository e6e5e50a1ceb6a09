#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/application/app_model.h"
#include "app/bridge/chrome_hub.h"
#include "app/menu/confirmation_actions.h"
#include "app/menu/menu_model.h"
#include "platform/browser_app.h"

namespace quendral {

// What the sync tree reads besides what the menu window reads: the
// coordinator's reference status, two-way targets and notice, the
// application model's browser choice and statuses, the hub's profiles and
// the installed browsers, named as their owners name them. Main thread
// only; changed() tells that any of it may have changed.
class SyncTreeSource : public MenuSource {
    Q_OBJECT

public:
    explicit SyncTreeSource(QObject* parent = nullptr) : MenuSource(parent) {}
    ~SyncTreeSource() override;

    virtual SyncCoordinator::ReferenceStatus referenceStatus() const = 0;
    virtual std::vector<std::string> twoWayTargets() const = 0;
    // Listed as two-way while the reference is a browser profile.
    virtual bool isTwoWay(const std::string& profileID) const = 0;
    virtual bool duplicateNotice() const = 0;

    // None: never chosen.
    virtual std::optional<std::vector<std::string>> chosenBrowsers() const = 0;
    virtual AppModel::HostInstallStatus hostInstall() const = 0;
    virtual AppModel::SafariStatus safari() const = 0;

    // The connected profiles in the hub's order.
    virtual std::vector<ChromeHub::Profile> profiles() const = 0;
    virtual std::map<std::string, std::string> knownNames() const = 0;
    // The connected profile's name, else the last one known for the id.
    virtual std::optional<std::string> profileName(const std::string& profileID) const = 0;
    // The connected profile's browser, else the one it last connected from.
    virtual const Browser* profileBrowser(const std::string& profileID) const = 0;

    // Safari when the platform finds it, then the catalogue browsers found
    // installed, in catalogue order.
    virtual std::vector<BrowserApp> installedBrowsers() const = 0;
};

// What the sync tree's controls call besides a confirmation's.
class SyncTreeActions : public ConfirmationActions {
public:
    // The coordinator's setting: saved, and a sync requested when it differs.
    virtual void setTargets(std::vector<std::string> targets) = 0;
    virtual void setTwoWay(bool on, const std::string& profileID) = 0;
    // For a target standing by: its next sync takes over writing.
    virtual void useThisMac(const std::string& profileID) = 0;
    // Sends the user where Safari's bookmarks file can be made readable.
    virtual void openFullDiskAccessSettings() = 0;
};

}  // namespace quendral
