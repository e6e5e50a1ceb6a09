#pragma once

#include <functional>

#include "app/application/app_model.h"
#include "app/menu/menu_model.h"

namespace quendral {

// What the menu window's controls do, carried out by the application model,
// its hub and coordinator, and the shell's settings window.
class AppMenuActions final : public MenuActions {
public:
    // The model must outlive the actions.
    AppMenuActions(AppModel& model, std::function<void()> openSettings)
        : model_(model), openSettings_(std::move(openSettings)) {}

    void prepareSettings(std::optional<SettingsTab> tab) override { model_.prepareSettings(tab); }
    void openSettings() override { openSettings_(); }
    void quit() override { model_.quit(); }
    void reloadSafari() override { model_.reloadSafari(); }
    void installNativeHosts() override { model_.installNativeHosts(); }
    void pingAll() override { model_.hub().pingAll(); }
    void requestSync(const std::string& reason) override { model_.sync().requestSync(reason); }
    void pause(std::optional<Date> until) override { model_.sync().pause(until); }
    void resume() override { model_.sync().resume(); }

private:
    AppModel& model_;
    std::function<void()> openSettings_;
};

}  // namespace quendral
