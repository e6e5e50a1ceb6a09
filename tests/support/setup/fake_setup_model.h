#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/menu/confirmation_actions.h"
#include "app/setup/setup_model.h"

namespace quendral::testing {

// The setup flow's models on plain fields. Every write is recorded in words
// ("setReference profile:R1", "setTargets A,B", "setTwoWay on A") and changes
// the fields as the models would (an equal value records nothing and
// changes nothing, as the coordinator's setters ignore it).
class FakeSetupModel final : public SetupSource, public SetupActions, public ConfirmationActions {
public:
    std::optional<SyncReference> referenceValue;
    std::vector<std::string> targetsValue;
    std::vector<std::string> twoWayValue;
    SyncCoordinator::ReferenceStatus referenceStatusValue = SyncCoordinator::ReferenceStatus::notChosen();
    std::map<std::string, SyncCoordinator::TargetState> states;  // missing: the default
    std::vector<ChromeHub::Profile> connected;
    std::map<std::string, std::string> knownNames;
    std::map<std::string, std::string> knownBrowsers;  // profile id -> catalogue id
    AppModel::SafariStatus safariValue = AppModel::SafariStatus::checking();
    std::optional<std::vector<std::string>> chosenBrowsersValue;
    bool opensAtLoginValue = false;
    std::vector<BrowserApp> installed;  // Safari first, as the desktop lists them
    // Installed or not, by browser id; those of `installed` count as installed.
    std::set<std::string> alsoInstalled;

    std::map<std::string, SyncConsent> consents;  // stored by the confirmations
    bool setupDone = false;
    int setupWindowCloses = 0;
    std::vector<std::string> calls;

    // Tells the views that the fields changed.
    void notify() { emit changed(); }

    // Installs Safari and these catalogue browsers, in this order.
    void install(const std::vector<std::string>& browserIDs);
    // A profile of that browser whose extension connected, with a name and,
    // when given, a bookmark count; tells the views.
    void connect(const std::string& profileID, const std::string& browserID,
                 const std::optional<std::string>& name = std::nullopt, std::optional<int> bookmarks = std::nullopt);
    void disconnect(const std::string& profileID);

    std::optional<SyncReference> reference() const override { return referenceValue; }
    std::vector<std::string> targets() const override { return targetsValue; }
    std::vector<std::string> twoWayTargets() const override { return twoWayValue; }
    SyncCoordinator::ReferenceStatus referenceStatus() const override { return referenceStatusValue; }
    SyncCoordinator::TargetState state(const std::string& profileID) const override;
    std::vector<ChromeHub::Profile> profiles() const override { return connected; }
    std::optional<std::string> profileName(const std::string& profileID) const override;
    const Browser* profileBrowser(const std::string& profileID) const override;
    AppModel::SafariStatus safari() const override { return safariValue; }
    std::optional<std::vector<std::string>> chosenBrowsers() const override { return chosenBrowsersValue; }
    bool opensAtLogin() const override { return opensAtLoginValue; }
    std::vector<BrowserApp> installedBrowsers() const override { return installed; }
    bool isInstalled(const BrowserApp& app) const override;

    void setReference(const SyncReference& reference) override;
    void setTargets(const std::vector<std::string>& targets) override;
    void setTwoWay(bool on, const std::string& profileID) override;
    void setChosenBrowsers(const std::vector<std::string>& browserIDs) override;
    void setOpensAtLogin(bool opens) override;
    void openFullDiskAccessSettings() override { calls.push_back("openFullDiskAccessSettings"); }
    void markSetupDone() override;
    void closeSetupWindow() override;

    // The confirmations' writes.
    void storeConsent(const std::string& profileID, const SyncConsent& consent) override;
    void requestSync(const std::string& reason) override { calls.push_back("requestSync " + reason); }
};

}  // namespace quendral::testing
