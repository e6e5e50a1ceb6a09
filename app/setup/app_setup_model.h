#pragma once

#include <functional>

#include "app/setup/setup_model.h"
#include "app/setup/setup_view.h"
#include "platform/installed_browsers.h"

namespace quendral {

// What the setup flow reads and writes, taken from the application model,
// its hub and coordinator, and the desktop's installed browsers; it tells
// the flow whenever anything it reads changes.
class AppSetupModel final : public SetupSource, public SetupActions {
    Q_OBJECT

public:
    // The model and the browsers must outlive this; `closeSetupWindow`
    // closes the setup window when there is one.
    AppSetupModel(AppModel& model, const InstalledBrowsers& browsers, std::function<void()> closeSetupWindow,
                  QObject* parent = nullptr);

    std::optional<SyncReference> reference() const override { return model_.sync().reference(); }
    std::vector<std::string> targets() const override { return model_.sync().targets(); }
    std::vector<std::string> twoWayTargets() const override { return model_.sync().twoWayTargets(); }
    SyncCoordinator::ReferenceStatus referenceStatus() const override { return model_.sync().referenceStatus(); }
    SyncCoordinator::TargetState state(const std::string& profileID) const override {
        return model_.sync().state(profileID);
    }
    std::vector<ChromeHub::Profile> profiles() const override { return model_.hub().profiles(); }
    std::optional<std::string> profileName(const std::string& profileID) const override {
        return model_.hub().name(profileID);
    }
    const Browser* profileBrowser(const std::string& profileID) const override {
        return model_.hub().browser(profileID);
    }
    AppModel::SafariStatus safari() const override { return model_.safari(); }
    std::optional<std::vector<std::string>> chosenBrowsers() const override { return model_.chosenBrowsers(); }
    bool opensAtLogin() const override { return model_.opensAtLogin(); }
    std::vector<BrowserApp> installedBrowsers() const override { return browsers_.installed(); }
    bool isInstalled(const BrowserApp& app) const override { return browsers_.desktopEntry(app).has_value(); }

    void setReference(const SyncReference& reference) override { model_.sync().setReference(reference); }
    void setTargets(const std::vector<std::string>& targets) override { model_.sync().setTargets(targets); }
    void setTwoWay(bool on, const std::string& profileID) override { model_.sync().setTwoWay(on, profileID); }
    void setChosenBrowsers(const std::vector<std::string>& browserIDs) override {
        model_.setChosenBrowsers(browserIDs);
    }
    void setOpensAtLogin(bool opens) override { model_.setOpensAtLogin(opens); }
    void openFullDiskAccessSettings() override { model_.openFullDiskAccessSettings(); }
    void markSetupDone() override { model_.markSetupDone(); }
    void closeSetupWindow() override {
        if (closeSetupWindow_) closeSetupWindow_();
    }

    // A flow over the application's models, which owns its own adapter, with
    // the coordinator's confirmations in its first sync step: the setup
    // window's, or the settings' Browsers tab (`inSettings`), where
    // `dismiss` closes the settings. The model, the browsers and the
    // environment's facilities must outlive the view.
    static SetupView* makeView(AppModel& model, const InstalledBrowsers& browsers, ui::ViewEnvironment environment,
                               bool inSettings, std::function<void()> closeSetupWindow,
                               std::function<void()> dismiss = {});

private:
    AppModel& model_;
    const InstalledBrowsers& browsers_;
    std::function<void()> closeSetupWindow_;
};

}  // namespace quendral
