#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/menu/menu_model.h"

namespace quendral::testing {

// The menu window's models on plain fields. Every call of an action is
// recorded in words ("requestSync manual"); pause and resume also change
// the state and tell the view, as the coordinator does.
class FakeMenuModel final : public MenuSource, public MenuActions {
public:
    std::optional<Date> pausedUntilValue;
    std::optional<SyncHistoryEntry> lastChangeValue;
    std::vector<std::string> targetsValue;
    std::optional<SyncReference> referenceValue;
    bool isBusyValue = false;
    std::map<std::string, SyncCoordinator::TargetState> states;  // missing: the default

    std::vector<std::string> calls;

    // Tells the views that the fields changed.
    void notify() { emit changed(); }

    std::optional<Date> pausedUntil() const override { return pausedUntilValue; }
    std::optional<SyncHistoryEntry> lastChange() const override { return lastChangeValue; }
    std::vector<std::string> targets() const override { return targetsValue; }
    std::optional<SyncReference> reference() const override { return referenceValue; }
    bool isBusy() const override { return isBusyValue; }
    SyncCoordinator::TargetState state(const std::string& profileID) const override;

    void prepareSettings(std::optional<SettingsTab> tab) override;
    void openSettings() override { calls.push_back("openSettings"); }
    void quit() override { calls.push_back("quit"); }
    void reloadSafari() override { calls.push_back("reloadSafari"); }
    void installNativeHosts() override { calls.push_back("installNativeHosts"); }
    void pingAll() override { calls.push_back("pingAll"); }
    void requestSync(const std::string& reason) override { calls.push_back("requestSync " + reason); }
    void pause(std::optional<Date> until) override;
    void resume() override;

    // A target waiting for the user's confirmation of a first sync.
    void waitForConfirmation(const std::string& profileID);
};

}  // namespace quendral::testing
