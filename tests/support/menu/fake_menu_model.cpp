#include "tests/support/menu/fake_menu_model.h"

namespace quendral::testing {

TargetStatusKind FakeMenuModel::status(const std::string& profileID) const {
    auto found = statuses.find(profileID);
    return found == statuses.end() ? TargetStatusKind::waiting : found->second;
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
    pausedUntilValue = until.value_or(dates::distantFuture);
    notify();
}

void FakeMenuModel::resume() {
    calls.push_back("resume");
    if (!pausedUntilValue) return;
    pausedUntilValue.reset();
    notify();
}

}  // namespace quendral::testing
