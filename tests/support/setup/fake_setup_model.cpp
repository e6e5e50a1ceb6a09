/*
 * Implements the setup source, the setup actions and the confirmation actions over public fields
 * that tests set directly. Reads return fields or look them up in maps with fallbacks. Writes
 * append a line of text to calls, change the fields and mostly notify. connect and disconnect add
 * and remove hub profiles, and keep names and browsers so these are still found after a
 * disconnect.
 */
#include "tests/support/setup/fake_setup_model.h"

#include <algorithm>

namespace quendral::testing {
namespace {

// Joins with commas and no spaces, e.g. {A, B} gives "A,B" and an empty list gives an empty
// string.
std::string joined(const std::vector<std::string>& list) {
    std::string text;
    for (const std::string& element : list) text += (text.empty() ? "" : ",") + element;
    return text;
}

}  // namespace

void FakeSetupModel::install(const std::vector<std::string>& browserIDs) {
    // Assigning replaces earlier installs with Safari followed by the given browsers.
    installed = {BrowserApp::safari()};
    // The result of withID is dereferenced, so each id must be in the catalogue.
    for (const std::string& id : browserIDs) installed.push_back(BrowserApp::of(*Browser::withID(id)));
}

void FakeSetupModel::connect(const std::string& profileID, const std::string& browserID,
                             const std::optional<std::string>& name, std::optional<int> bookmarks) {
    ChromeHub::Profile profile;
    profile.id = profileID;
    profile.version = "1.2.0";
    // E.g. profile P gets connection "connection-P".
    profile.connection = "connection-" + profileID;
    profile.name = name;
    profile.browser = Browser::withID(browserID);
    // A report exists only when a count is given; its other fields are 0 and empty.
    if (bookmarks) profile.report = ChromeHub::Report{*bookmarks, 0, {}};
    connected.push_back(profile);
    if (name) knownNames[profileID] = *name;
    // These survive disconnect, so profileName and profileBrowser still answer for the profile.
    knownBrowsers[profileID] = browserID;
    notify();
}

void FakeSetupModel::disconnect(const std::string& profileID) {
    // knownNames and knownBrowsers stay as they are.
    std::erase_if(connected, [&](const ChromeHub::Profile& profile) { return profile.id == profileID; });
    notify();
}

SyncCoordinator::TargetState FakeSetupModel::state(const std::string& profileID) const {
    auto entry = states.find(profileID);
    return entry != states.end() ? entry->second : SyncCoordinator::TargetState{};
}

std::optional<std::string> FakeSetupModel::profileName(const std::string& profileID) const {
    for (const ChromeHub::Profile& profile : connected) {
        // A connected profile without a name falls back to knownNames.
        if (profile.id == profileID && profile.name) return profile.name;
    }
    auto known = knownNames.find(profileID);
    return known != knownNames.end() ? std::optional<std::string>(known->second) : std::nullopt;
}

const Browser* FakeSetupModel::profileBrowser(const std::string& profileID) const {
    for (const ChromeHub::Profile& profile : connected) {
        // The first connected profile with the id decides, even if its browser is null.
        if (profile.id == profileID) return profile.browser;
    }
    auto known = knownBrowsers.find(profileID);
    return known != knownBrowsers.end() ? Browser::withID(known->second) : nullptr;
}

bool FakeSetupModel::isInstalled(const BrowserApp& app) const {
    // alsoInstalled makes a browser count as installed without adding it to installedBrowsers().
    return alsoInstalled.contains(app.id) ||
           std::any_of(installed.begin(), installed.end(), [&](const BrowserApp& entry) { return entry.id == app.id; });
}

void FakeSetupModel::setReference(const SyncReference& reference) {
    if (referenceValue == reference) return;
    calls.push_back("setReference " + reference.rawValue());
    referenceValue = reference;
    // A new reference profile leaves the targets, as the coordinator does.
    if (std::optional<std::string> id = reference.profileID()) std::erase(targetsValue, *id);
    notify();
}

void FakeSetupModel::setTargets(const std::vector<std::string>& targets) {
    if (targetsValue == targets) return;
    calls.push_back("setTargets " + joined(targets));
    targetsValue = targets;
    notify();
}

void FakeSetupModel::setTwoWay(bool on, const std::string& profileID) {
    calls.push_back(std::string("setTwoWay ") + (on ? "on " : "off ") + profileID);
    // Turning on a listed profile adds no duplicate; both directions record and notify even when
    // nothing changes.
    const bool listed = std::find(twoWayValue.begin(), twoWayValue.end(), profileID) != twoWayValue.end();
    if (on && !listed) twoWayValue.push_back(profileID);
    if (!on) std::erase(twoWayValue, profileID);
    notify();
}

void FakeSetupModel::setChosenBrowsers(const std::vector<std::string>& browserIDs) {
    // No equality check here, so an equal list is still recorded and notified.
    calls.push_back("setChosenBrowsers " + joined(browserIDs));
    chosenBrowsersValue = browserIDs;
    notify();
}

void FakeSetupModel::setOpensAtLogin(bool opens) {
    calls.push_back(std::string("setOpensAtLogin ") + (opens ? "true" : "false"));
    opensAtLoginValue = opens;
    notify();
}

void FakeSetupModel::markSetupDone() {
    calls.push_back("markSetupDone");
    // Neither this nor closeSetupWindow emits a change.
    setupDone = true;
}

void FakeSetupModel::closeSetupWindow() {
    calls.push_back("closeSetupWindow");
    ++setupWindowCloses;
}

void FakeSetupModel::storeConsent(const std::string& profileID, const SyncConsent& consent) {
    calls.push_back("storeConsent " + profileID);
    // A later consent for the same profile replaces the earlier one.
    consents.insert_or_assign(profileID, consent);
}

}  // namespace quendral::testing
