/*
 * Fakes the menu's model: lookups answer from fields a test fills, and actions append a readable
 * line to calls, update the matching field and, where the model changes, call notify. connect
 * builds a connected profile with an optional report, so a scene is set up in one call.
 */
#include "tests/support/menu/fake_menu_model.h"

#include <algorithm>

namespace quendral::testing {
namespace {

std::string joined(const std::vector<std::string>& ids) {
    std::string text;
    // Comma-joined with no spaces; an empty list gives an empty string.
    for (const std::string& id : ids) text += (text.empty() ? "" : ",") + id;
    return text;
}

}  // namespace

SyncCoordinator::TargetState FakeMenuModel::state(const std::string& profileID) const {
    auto found = states.find(profileID);
    // A profile with no entry gets a default TargetState.
    return found == states.end() ? SyncCoordinator::TargetState{} : found->second;
}

bool FakeMenuModel::isTwoWay(const std::string& profileID) const {
    bool listed =
        std::find(twoWayTargetsValue.begin(), twoWayTargetsValue.end(), profileID) != twoWayTargetsValue.end();
    // Being listed isn't enough: there must be a reference and it must not be Safari.
    return listed && referenceValue && !referenceValue->isSafari();
}

std::optional<std::string> FakeMenuModel::profileName(const std::string& profileID) const {
    for (const ChromeHub::Profile& profile : profilesValue) {
        // A connected profile's own name comes first; one without a name falls through to
        // knownNamesValue.
        if (profile.id == profileID && profile.name) return profile.name;
    }
    auto known = knownNamesValue.find(profileID);
    if (known == knownNamesValue.end()) return std::nullopt;
    return known->second;
}

const Browser* FakeMenuModel::profileBrowser(const std::string& profileID) const {
    for (const ChromeHub::Profile& profile : profilesValue) {
        if (profile.id == profileID && profile.browser != nullptr) return profile.browser;
    }
    auto known = knownBrowsersValue.find(profileID);
    if (known == knownBrowsersValue.end()) return nullptr;
    // Known browsers are stored by id and looked up through Browser::withID.
    return Browser::withID(known->second);
}

void FakeMenuModel::waitForConfirmation(const std::string& profileID) {
    states[profileID].status = SyncCoordinator::Status::needsConfirmation(ConfirmationRequest{});
}

ChromeHub::Profile& FakeMenuModel::connect(const std::string& profileID, const std::string& browserID,
                                           std::optional<std::string> name, std::int64_t bookmarks,
                                           bool syncedByAccount) {
    ChromeHub::Profile profile;
    profile.id = profileID;
    profile.version = "1.0.0";
    profile.connection = "connection-" + profileID;
    profile.name = std::move(name);
    // An empty browser id leaves the profile with no browser.
    profile.browser = browserID.empty() ? nullptr : Browser::withID(browserID);
    // A negative bookmark count means no report; otherwise one bookmarks-bar root whose syncing
    // flag is syncedByAccount.
    if (bookmarks >= 0) {
        ChromeHub::Report report;
        report.bookmarks = bookmarks;
        ExtensionMessage::RootFolder bar;
        bar.folderType = "bookmarks-bar";
        bar.syncing = syncedByAccount;
        report.roots.push_back(bar);
        profile.report = report;
    }
    profilesValue.push_back(std::move(profile));
    // The reference points into profilesValue, so a later connect's push_back may move it.
    return profilesValue.back();
}

void FakeMenuModel::prepareSettings(std::optional<SettingsTab> tab) {
    if (!tab) {
        calls.push_back("prepareSettings none");
    } else if (*tab == SettingsTab::browsers) {
        calls.push_back("prepareSettings browsers");
    } else {
        // Tabs other than browsers are logged by their number.
        calls.push_back("prepareSettings " + std::to_string(static_cast<int>(*tab)));
    }
}

void FakeMenuModel::pause(std::optional<Date> until) {
    calls.push_back(until ? "pause " + dates::iso8601(*until) : "pause until resumed");
    // No date pauses until SyncCoordinator::distantFuture().
    pausedUntilValue = until.value_or(SyncCoordinator::distantFuture());
    notify();
}

void FakeMenuModel::resume() {
    calls.push_back("resume");
    // Resuming while not paused is logged but doesn't notify.
    if (!pausedUntilValue) return;
    pausedUntilValue.reset();
    notify();
}

void FakeMenuModel::storeConsent(const std::string& profileID, const SyncConsent& consent) {
    calls.push_back("storeConsent " + profileID);
    consents.insert_or_assign(profileID, consent);
}

void FakeMenuModel::setTargets(std::vector<std::string> targets) {
    calls.push_back("setTargets " + joined(targets));
    targetsValue = std::move(targets);
    notify();
}

void FakeMenuModel::setTwoWay(bool on, const std::string& profileID) {
    calls.push_back(std::string("setTwoWay ") + (on ? "on " : "off ") + profileID);
    // Erased first so the id appears at most once, and moves to the end when set on.
    std::erase(twoWayTargetsValue, profileID);
    if (on) twoWayTargetsValue.push_back(profileID);
    notify();
}

}  // namespace quendral::testing
