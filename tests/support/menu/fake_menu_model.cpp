#include "tests/support/menu/fake_menu_model.h"

namespace quendral::testing {

SyncCoordinator::TargetState FakeMenuModel::state(const std::string& profileID) const {
    auto found = states.find(profileID);
    return found == states.end() ? SyncCoordinator::TargetState{} : found->second;
}

void FakeMenuModel::waitForConfirmation(const std::string& profileID) {
    states[profileID].status = SyncCoordinator::Status::needsConfirmation(ConfirmationRequest{});
}

void FakeMenuModel::prepareSettings(std::optional<SettingsTab> tab) {
    if (!tab) {
        calls.push_back("prepareSettings none");
    } else if (*tab == SettingsTab::browsers) {
        calls.push_back("prepareSettings browsers");
    } else {
        calls.push_back("prepareSettings " + std::to_string(static_cast<int>(*tab)));
    }
}

void FakeMenuModel::pause(std::optional<Date> until) {
    calls.push_back(until ? "pause " + dates::iso8601(*until) : "pause until resumed");
    pausedUntilValue = until.value_or(SyncCoordinator::distantFuture());
    notify();
}

void FakeMenuModel::resume() {
    calls.push_back("resume");
    if (!pausedUntilValue) return;
    pausedUntilValue.reset();
    notify();
}

}  // namespace quendral::testing
