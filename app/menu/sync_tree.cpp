/*
 * Computes the sync tree's rows, texts, branches and notices from a SyncTreeSource, with no
 * widgets involved. Profile IDs and names are compared through canonical text equality throughout,
 * so one profile spelled two ways counts once. rows() lists targets first, then connected profiles
 * not yet kept, then installed browsers without any profile. Labels, titles and details come from
 * the connected profiles and remembered names. toggleKeeping() is the only function that writes,
 * through SyncTreeActions.
 */
#include "app/menu/sync_tree.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "app/ui/texts.h"
#include "core/planning/sync_targets.h"
#include "core/support/text_key.h"

namespace quendral::SyncTree {
namespace {

using Status = SyncCoordinator::Status;

// Every ID and name comparison in this file goes through here, so two spellings the canonical
// comparison calls equal are treated as one.
bool same(std::string_view a, std::string_view b) {
    return text::canonicallyEqual(a, b);
}

bool listed(const std::vector<std::string>& list, std::string_view id) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& element) { return same(element, id); });
}

// A profile of an extension too old to tell its identity properly.
bool isLegacy(std::string_view id) {
    // Profiles with such IDs get no row of their own and raise the old extension notice.
    return id.starts_with("legacy-");
}

// Returns a pointer into profiles, valid only while that vector lives; null when no connected
// profile has the ID.
const ChromeHub::Profile* connected(const std::vector<ChromeHub::Profile>& profiles, std::string_view id) {
    for (const ChromeHub::Profile& profile : profiles) {
        if (same(profile.id, id)) return &profile;
    }
    return nullptr;
}

bool isOtherThanChrome(const Browser* browser) {
    // A null browser counts as Chrome, so a profile of unknown browser gets Chrome's wording.
    return browser != nullptr && browser->family != Browser::Family::chrome;
}

// A connected profile's own name: its name, else the one remembered for it.
std::optional<std::string> ownName(const ChromeHub::Profile& profile,
                                   const std::map<std::string, std::string>& knownNames) {
    // The name the profile reports wins over the remembered one.
    if (profile.name) return profile.name;
    // Remembered names are looked up by the exact ID, not by the canonical comparison.
    auto known = knownNames.find(profile.id);
    if (known == knownNames.end()) return std::nullopt;
    return known->second;
}

// The label of a profile with this name among these connected profiles and remembered names.
QString labelAmong(const std::string& profileID, const std::optional<std::string>& name,
                   const std::vector<ChromeHub::Profile>& profiles,
                   const std::map<std::string, std::string>& knownNames) {
    // Without any name the label falls back to the ID's tail.
    if (!name) return ui::textWith("Profile …%@", {ui::idTail(profileID)});
    auto sameName = [&](const ChromeHub::Profile& profile) {
        std::optional<std::string> own = ownName(profile, knownNames);
        return own && same(*own, *name);
    };
    // Two or more entries in profiles sharing the name, by canonical comparison, make the label
    // carry the ID tail in parentheses, so two profiles both named Work can be told apart.
    if (std::count_if(profiles.begin(), profiles.end(), sameName) >= 2) {
        return ui::verbatim(*name) + QStringLiteral(" (…") + ui::idTail(profileID) + QStringLiteral(")");
    }
    return ui::verbatim(*name);
}

// What profiles sort by: the browser's name, then the label.
using SortKey = std::pair<TextKey, TextKey>;

SortKey sortKey(const SyncTreeSource& source, const std::string& profileID,
                const std::vector<ChromeHub::Profile>& profiles,
                const std::map<std::string, std::string>& knownNames) {
    // The first key is the browser's display name, the second the label as shown, both compared as
    // TextKey.
    return {profileApp(source, profileID).name,
            labelAmong(profileID, source.profileName(profileID), profiles, knownNames).toStdString()};
}

SyncTreeBranch targetBranch(const SyncTreeSource& source, const std::string& id) {
    const Status status = source.state(id).status;
    // The checks run from attention to idle to flowing, so a status asking for attention wins even
    // while paused.
    if (status.as<Status::NeedsConfirmation>() || status.as<Status::Failed>() ||
        status.as<Status::ExtensionOutdated>()) {
        return SyncTreeBranch::attention;
    }
    if (status.as<Status::Standby>() || status.as<Status::Offline>()) return SyncTreeBranch::idle;
    // Nothing flows while paused or while the reference cannot be read.
    if (source.pausedUntil()) return SyncTreeBranch::idle;
    // Any reference status other than ready, e.g. offline, keeps every target idle.
    if (source.referenceStatus().kind != SyncCoordinator::ReferenceStatus::Kind::ready) return SyncTreeBranch::idle;
    // Only a target that is neither attention, idle nor paused reaches this, and it flows one way
    // or both.
    return source.isTwoWay(id) ? SyncTreeBranch::twoWay : SyncTreeBranch::flowing;
}

}  // namespace

std::optional<std::string> referenceProfileID(const SyncTreeSource& source) {
    std::optional<SyncReference> reference = source.reference();
    if (!reference) return std::nullopt;
    return reference->profileID();
}

// Browser rows take the app's ID behind a "browser " prefix, so they cannot take a profile's ID;
// other rows use the profile ID.
std::string Row::id() const {
    if (kind == Kind::browser) return "browser " + (app ? app->id : std::string());
    return profileID;
}

std::optional<std::set<std::string>> chosenBrowserIDs(const SyncTreeSource& source) {
    // An explicit choice wins, even an empty one, which then allows no browser at all.
    if (std::optional<std::vector<std::string>> chosen = source.chosenBrowsers()) {
        return std::set<std::string>(chosen->begin(), chosen->end());
    }
    std::vector<std::string> targets = source.targets();
    // With no choice and no targets, none means every browser is allowed.
    if (targets.empty()) return std::nullopt;
    std::set<std::string> browsers;
    // Otherwise the browsers of the current targets stand in for the choice.
    for (const std::string& target : targets) browsers.insert(profileApp(source, target).id);
    return browsers;
}

std::vector<std::string> connectedProfileIDs(const SyncTreeSource& source) {
    std::vector<ChromeHub::Profile> profiles = source.profiles();
    std::map<std::string, std::string> knownNames = source.knownNames();
    std::vector<std::string> ids;
    for (const ChromeHub::Profile& profile : profiles) {
        // One row per profile, however many connections it has.
        if (!isLegacy(profile.id) && !listed(ids, profile.id)) ids.push_back(profile.id);
    }
    std::vector<std::pair<SortKey, std::string>> keyed;
    for (std::string& id : ids) {
        SortKey key = sortKey(source, id, profiles, knownNames);
        keyed.emplace_back(std::move(key), std::move(id));
    }
    // stable_sort keeps the source's order among profiles whose keys are equal.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    ids.clear();
    for (auto& [key, id] : keyed) ids.push_back(std::move(id));
    return ids;
}

std::vector<Row> rows(const SyncTreeSource& source) {
    std::vector<Row> result;
    std::vector<std::string> targets;
    // Targets are deduplicated canonically, keeping the first spelling and the source's order.
    for (const std::string& target : source.targets()) {
        if (!listed(targets, target)) targets.push_back(target);
    }
    for (const std::string& target : targets) result.push_back(Row::target(target));
    // Without a reference, only targets appear: no candidates and no browser rows.
    if (!source.reference()) return result;

    std::optional<std::set<std::string>> chosen = chosenBrowserIDs(source);
    auto allowed = [&](const std::string& browserID) { return !chosen || chosen->contains(browserID); };
    std::optional<std::string> referenceProfile = referenceProfileID(source);
    for (const std::string& id : connectedProfileIDs(source)) {
        // Targets and the reference's own profile already have their place, so they get no
        // candidate row.
        if (listed(targets, id) || (referenceProfile && same(*referenceProfile, id))) continue;
        // Candidate profiles are limited to the chosen browsers.
        if (allowed(profileApp(source, id).id)) result.push_back(Row::profile(id));
    }

    // A browser with a profile in the tree (or an old extension's) needs no row of its own.
    std::set<std::string> used;
    // Legacy profiles count here too, so their browser gets no row either.
    for (const ChromeHub::Profile& profile : source.profiles()) used.insert(profileApp(source, profile.id).id);
    for (const std::string& target : targets) used.insert(profileApp(source, target).id);
    if (referenceProfile) used.insert(profileApp(source, referenceProfile).id);
    for (const BrowserApp& app : source.installedBrowsers()) {
        // Safari never gets a browser row here, nor does a browser outside the choice.
        if (app == BrowserApp::safari() || used.contains(app.id) || !allowed(app.id)) continue;
        result.push_back(Row::browser(app));
    }
    return result;
}

BrowserApp profileApp(const SyncTreeSource& source, const std::optional<std::string>& profileID) {
    if (profileID) {
        // A profile whose browser is unknown, or no profile ID at all, falls back to Chrome.
        if (const Browser* browser = source.profileBrowser(*profileID)) return BrowserApp::of(*browser);
    }
    // The catalogue always holds Chrome.
    return BrowserApp::of(*Browser::withID("chrome"));
}

std::optional<BrowserApp> referenceApp(const SyncTreeSource& source) {
    std::optional<SyncReference> reference = source.reference();
    if (!reference) return std::nullopt;
    // Safari as reference has no profile, so its app is given directly.
    if (reference->isSafari()) return BrowserApp::safari();
    return profileApp(source, reference->profileID());
}

QString profileLabel(const SyncTreeSource& source, const std::string& profileID) {
    return labelAmong(profileID, source.profileName(profileID), source.profiles(), source.knownNames());
}

QString profileTitle(const SyncTreeSource& source, const std::string& profileID) {
    QString label = profileLabel(source, profileID);
    const Browser* browser = source.profileBrowser(profileID);
    // Chrome and unknown browsers show the label alone; others append " · " and the browser's
    // name.
    if (!isOtherThanChrome(browser)) return label;
    return label + QStringLiteral(" · ") + ui::verbatim(browser->name);
}

QString profileDetail(const SyncTreeSource& source, const std::string& profileID) {
    std::vector<ChromeHub::Profile> profiles = source.profiles();
    const ChromeHub::Profile* profile = connected(profiles, profileID);
    // Three stages: not connected, connected but not yet reported, and reported with counts.
    if (profile == nullptr) return ui::text("not connected");
    if (!profile->report) return ui::text("counting bookmarks…");
    QString place;
    // The place is local when the account does not sync; otherwise Chrome and unknown browsers say
    // Google and the others say the account.
    if (!profile->report->syncedByAccount()) {
        place = ui::text("this computer only");
    } else if (isOtherThanChrome(source.profileBrowser(profileID))) {
        place = ui::text("synced with the account");
    } else {
        place = ui::text("synced with Google");
    }
    // e.g. 1200 bookmarks in a Chrome profile synced by its account reads "1200 bookmarks · synced
    // with Google".
    return ui::text("%lld bookmarks", {profile->report->bookmarks}) + QStringLiteral(" · ") + place;
}

SyncTreeBranch branch(const SyncTreeSource& source, const Row& row) {
    // Profile and browser rows are always candidates; only targets get a branch from their status.
    if (row.kind != Row::Kind::target) return SyncTreeBranch::candidate;
    return targetBranch(source, row.profileID);
}

Candidate candidate(const SyncTreeSource& source, const Row& row) {
    // A browser row stands for a browser without a connected extension, so it offers the store
    // link instead of keeping.
    if (row.kind == Row::Kind::browser && row.app) {
        return {*row.app, ui::verbatim(row.app->name), ui::text("The extension isn't connected yet."),
                ui::Symbol::arrowUpForwardApp,
                ui::textWith("Open the Chrome Web Store in %@", {ui::verbatim(row.app->name)})};
    }
    BrowserApp app = profileApp(source, row.profileID);
    QString detail = profileDetail(source, row.profileID);
    // Another profile of the reference's own browser.
    if (app == referenceApp(source)) detail = ui::text("Another profile") + QStringLiteral(" · ") + detail;
    return {app, profileTitle(source, row.profileID), detail, ui::Symbol::circle,
            ui::text("Keep this profile equal to the reference")};
}

// Notices come in a fixed order: host install, no targets, duplicate identity, old extension.
std::vector<Notice> notices(const SyncTreeSource& source) {
    std::vector<Notice> result;
    AppModel::HostInstallStatus host = source.hostInstall();
    using HostKind = AppModel::HostInstallStatus::Kind;
    // A host install problem replaces the no-targets notice; that notice shows only while the host
    // is pending or installed.
    switch (host.kind) {
        case HostKind::browserNotFound:
            result.push_back({"hostNotice",
                              ui::text("No browser found: Quendral works with Chrome and the browsers built on it, "
                                       "such as Brave, Edge, Vivaldi, Opera and Arc"),
                              ui::Symbol::exclamationmarkTriangle, false, ui::ColorRole::primary});
            break;
        case HostKind::failed:
            result.push_back({"hostNotice", ui::textWith("Browsers: %@", {ui::verbatim(host.message)}),
                              ui::Symbol::exclamationmarkTriangle, false, ui::ColorRole::primary});
            break;
        case HostKind::pending:
        case HostKind::installed:
            if (source.targets().empty()) {
                result.push_back({"noTargetsNotice", ui::text("No profile chosen yet. Nothing is written before."),
                                  std::nullopt, true, ui::ColorRole::primary});
            }
            break;
    }
    // Shown whenever the source reports duplicates, whatever the host state.
    if (source.duplicateNotice()) {
        result.push_back({"duplicateNotice",
                          ui::text("Two profiles had the same Quendral identity, so both got a new one. Choose "
                                   "again which profiles to keep equal to the reference."),
                          std::nullopt, true, ui::ColorRole::orange});
    }
    std::vector<ChromeHub::Profile> profiles = source.profiles();
    // One notice however many legacy profiles are connected.
    if (std::any_of(profiles.begin(), profiles.end(), [](const auto& profile) { return isLegacy(profile.id); })) {
        result.push_back({"oldExtensionNotice",
                          ui::text("An old version of the extension is connected: reload it from the browser's "
                                   "Extensions page."),
                          std::nullopt, true, ui::ColorRole::orange});
    }
    return result;
}

// Toggling adds the profile when it is not a target and removes it otherwise; the new list goes to
// setTargets().
void toggleKeeping(const SyncTreeSource& source, SyncTreeActions& actions, const std::string& profileID) {
    // Without a limit the toggle always gives a list.
    std::optional<std::vector<std::string>> targets =
        SyncTargets::toggling(profileID, source.targets(), std::numeric_limits<std::int64_t>::max());
    // Nothing is set when toggling gives no list.
    if (targets) actions.setTargets(std::move(*targets));
}

}  // namespace quendral::SyncTree
