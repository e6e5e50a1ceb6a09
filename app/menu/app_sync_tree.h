#pragma once

#include "app/application/app_model.h"
#include "app/menu/sync_tree_model.h"
#include "platform/installed_browsers.h"

namespace quendral {

// The sync tree's source and actions, taken from the application model, its
// coordinator and hub, and the browsers installed on this computer; it tells
// the tree whenever a field the tree shows changes. The installed browsers
// are read from the desktop's files once and again only when asked, not at
// every change of the models.
class AppSyncTree final : public SyncTreeSource, public SyncTreeActions {
    Q_OBJECT

public:
    // The model and the browsers must outlive this.
    AppSyncTree(AppModel& model, const InstalledBrowsers& browsers, QObject* parent = nullptr);

    std::optional<Date> pausedUntil() const override { return sync().pausedUntil(); }
    bool restoreUnfinished() const override { return sync().unfinishedRestore().has_value(); }
    std::optional<SyncHistoryEntry> lastChange() const override;
    std::vector<std::string> targets() const override { return sync().targets(); }
    std::optional<SyncReference> reference() const override { return sync().reference(); }
    bool isBusy() const override { return sync().isBusy(); }
    SyncCoordinator::TargetState state(const std::string& profileID) const override { return sync().state(profileID); }

    SyncCoordinator::ReferenceStatus referenceStatus() const override { return sync().referenceStatus(); }
    std::vector<std::string> twoWayTargets() const override { return sync().twoWayTargets(); }
    bool isTwoWay(const std::string& profileID) const override { return sync().isTwoWay(profileID); }
    bool duplicateNotice() const override { return sync().duplicateNotice(); }
    std::optional<std::vector<std::string>> chosenBrowsers() const override { return model_.chosenBrowsers(); }
    AppModel::HostInstallStatus hostInstall() const override { return model_.hostInstall(); }
    AppModel::SafariStatus safari() const override { return model_.safari(); }
    std::vector<ChromeHub::Profile> profiles() const override { return model_.hub().profiles(); }
    std::map<std::string, std::string> knownNames() const override { return model_.hub().knownNames(); }
    std::optional<std::string> profileName(const std::string& profileID) const override {
        return model_.hub().name(profileID);
    }
    const Browser* profileBrowser(const std::string& profileID) const override {
        return model_.hub().browser(profileID);
    }
    std::vector<BrowserApp> installedBrowsers() const override { return installed_; }
    // Reads the installed browsers again; tells the tree when they changed,
    // and whether they did.
    bool refreshInstalledBrowsers();

    void storeConsent(const std::string& profileID, const SyncConsent& consent) override {
        sync().pendingConsents.insert_or_assign(profileID, consent);
    }
    void requestSync(const std::string& reason) override { sync().requestSync(reason); }
    void setTargets(std::vector<std::string> targets) override { sync().setTargets(std::move(targets)); }
    void setTwoWay(bool on, const std::string& profileID) override { sync().setTwoWay(on, profileID); }
    void useThisMac(const std::string& profileID) override { sync().useThisMac(profileID); }
    void openFullDiskAccessSettings() override { model_.openFullDiskAccessSettings(); }

private:
    SyncCoordinator& sync() const { return model_.sync(); }

    AppModel& model_;
    const InstalledBrowsers& browsers_;
    std::vector<BrowserApp> installed_;
};

}  // namespace quendral
