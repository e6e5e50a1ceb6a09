#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/menu/menu_model.h"
#include "app/menu/sync_tree_model.h"

namespace quendral::testing {

// The models of the menu window and its sync tree on plain fields. Every
// call of an action is recorded in words ("requestSync manual"); the actions
// that change a setting (pause, resume, targets, two-way) also change the
// field and tell the views, as the models do.
class FakeMenuModel final : public SyncTreeSource, public MenuActions, public SyncTreeActions {
public:
    std::optional<Date> pausedUntilValue;
    bool restoreUnfinishedValue = false;
    std::optional<SyncHistoryEntry> lastChangeValue;
    std::vector<std::string> targetsValue;
    std::optional<SyncReference> referenceValue;
    bool isBusyValue = false;
    std::map<std::string, SyncCoordinator::TargetState> states;  // missing: the default

    SyncCoordinator::ReferenceStatus referenceStatusValue = SyncCoordinator::ReferenceStatus::ready();
    std::vector<std::string> twoWayTargetsValue;
    bool duplicateNoticeValue = false;
    std::optional<std::vector<std::string>> chosenBrowsersValue;
    AppModel::HostInstallStatus hostInstallValue = AppModel::HostInstallStatus::installed();
    AppModel::SafariStatus safariValue = AppModel::SafariStatus::loaded({});
    std::vector<ChromeHub::Profile> profilesValue;
    std::map<std::string, std::string> knownNamesValue;
    std::map<std::string, std::string> knownBrowsersValue;  // profile id -> catalogue id
    std::vector<BrowserApp> installedValue;

    std::map<std::string, SyncConsent> consents;  // stored by storeConsent

    std::vector<std::string> calls;

    // Tells the views that the fields changed.
    void notify() { emit changed(); }

    std::optional<Date> pausedUntil() const override { return pausedUntilValue; }
    bool restoreUnfinished() const override { return restoreUnfinishedValue; }
    std::optional<SyncHistoryEntry> lastChange() const override { return lastChangeValue; }
    std::vector<std::string> targets() const override { return targetsValue; }
    std::optional<SyncReference> reference() const override { return referenceValue; }
    bool isBusy() const override { return isBusyValue; }
    SyncCoordinator::TargetState state(const std::string& profileID) const override;

    SyncCoordinator::ReferenceStatus referenceStatus() const override { return referenceStatusValue; }
    std::vector<std::string> twoWayTargets() const override { return twoWayTargetsValue; }
    bool isTwoWay(const std::string& profileID) const override;
    bool duplicateNotice() const override { return duplicateNoticeValue; }
    std::optional<std::vector<std::string>> chosenBrowsers() const override { return chosenBrowsersValue; }
    AppModel::HostInstallStatus hostInstall() const override { return hostInstallValue; }
    AppModel::SafariStatus safari() const override { return safariValue; }
    std::vector<ChromeHub::Profile> profiles() const override { return profilesValue; }
    std::map<std::string, std::string> knownNames() const override { return knownNamesValue; }
    std::optional<std::string> profileName(const std::string& profileID) const override;
    const Browser* profileBrowser(const std::string& profileID) const override;
    std::vector<BrowserApp> installedBrowsers() const override { return installedValue; }

    void prepareSettings(std::optional<SettingsTab> tab) override;
    void openSettings() override { calls.push_back("openSettings"); }
    void quit() override { calls.push_back("quit"); }
    void reloadSafari() override { calls.push_back("reloadSafari"); }
    void installNativeHosts() override { calls.push_back("installNativeHosts"); }
    void pingAll() override { calls.push_back("pingAll"); }
    void requestSync(const std::string& reason) override { calls.push_back("requestSync " + reason); }
    void pause(std::optional<Date> until) override;
    void resume() override;

    void storeConsent(const std::string& profileID, const SyncConsent& consent) override;
    void setTargets(std::vector<std::string> targets) override;
    void setTwoWay(bool on, const std::string& profileID) override;
    void useThisMac(const std::string& profileID) override { calls.push_back("useThisMac " + profileID); }
    void openFullDiskAccessSettings() override { calls.push_back("openFullDiskAccessSettings"); }

    // A target waiting for the user's confirmation of a first sync.
    void waitForConfirmation(const std::string& profileID);
    // A connected profile of a catalogue browser ("" for one the hub cannot
    // tell), named or not, with a report of `bookmarks` unless negative.
    ChromeHub::Profile& connect(const std::string& profileID, const std::string& browserID,
                                std::optional<std::string> name = std::nullopt, std::int64_t bookmarks = -1,
                                bool syncedByAccount = false);
};

}  // namespace quendral::testing
