/*
 * Holds and edits the setup flow's choices: a reference browser, an ordered list of target
 * browsers, one chosen profile per target browser, and which targets sync both ways. load() fills
 * them from the source, the reference and targets steps edit them in memory, and the connect step
 * maps browsers to connected profiles through resolvedReference and resolvedTargets. advance()
 * writes to the actions only when leaving the connect step with a resolved reference. A profile
 * whose browser the hub does not know counts as Chrome.
 */
#include "app/setup/setup_state.h"

#include <algorithm>

#include "app/ui/texts.h"
#include "core/planning/sync_targets.h"

namespace quendral {
namespace {

template <typename T>
bool contains(const std::vector<T>& list, const T& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// A profile without a browser is grouped with Chrome, matching browserApp's fallback, so both
// lookups agree.
std::string browserIDOf(const ChromeHub::Profile& profile) {
    return profile.browser != nullptr ? profile.browser->id : std::string("chrome");
}

}  // namespace

SetupState::SetupState(const SetupSource& source, bool inSettings)
    : inSettings(inSettings), step(inSettings ? Step::reference : Step::welcome), source_(source) {}

// ---- The flow ---------------------------------------------------------------

std::vector<SetupState::Step> SetupState::visibleSteps() const {
    std::vector<Step> steps;
    if (!inSettings) steps.push_back(Step::welcome);
    // The steps are listed in enum order, which back() and next() also rely on by stepping the
    // underlying integer.
    for (Step later : {Step::reference, Step::targets, Step::connect, Step::firstSync}) steps.push_back(later);
    return steps;
}

bool SetupState::isFirstVisibleStep() const {
    // front() always exists: the list holds at least the four later steps.
    return step == visibleSteps().front();
}

void SetupState::load() {
    // Clearing first means reloading after finish() drops any edits that were never committed.
    referenceProfile.reset();
    targetProfiles.clear();

    const std::optional<SyncReference> savedReference = source_.reference();
    // With nothing saved, the first installed browser is preselected; with nothing installed there
    // is no reference and the reference step cannot continue.
    if (!savedReference) {
        std::vector<BrowserApp> installed = source_.installedBrowsers();
        reference = installed.empty() ? std::nullopt : std::optional<BrowserApp>(installed.front());
    } else if (savedReference->isSafari()) {
        reference = BrowserApp::safari();
    } else {
        // A saved reference that is not Safari is read as carrying a profile id, and that
        // profile's browser becomes the reference browser.
        const std::string profileID = *savedReference->profileID();
        reference = browserApp(profileID);
        referenceProfile = profileID;
    }

    otherTargets.clear();
    const std::vector<std::string> savedTargets = source_.targets();
    std::vector<BrowserApp> targetBrowsers;
    for (const std::string& profileID : savedTargets) {
        BrowserApp app = browserApp(profileID);
        // Only the first saved profile of each browser fills targetProfiles. Example: saved
        // targets p1 and p2, both Chrome, give targetProfiles {chrome: p1} and otherTargets [p2];
        // a repeated p1 is skipped by the inequality check.
        auto [entry, inserted] = targetProfiles.try_emplace(app.id, profileID);
        if (!inserted && entry->second != profileID) otherTargets.push_back(profileID);
        targetBrowsers.push_back(std::move(app));
    }

    // Chosen browser ids that are unknown, or whose application the desktop no longer finds, are
    // dropped before the target list is built.
    std::vector<BrowserApp> chosen;
    for (const std::string& id : source_.chosenBrowsers().value_or(std::vector<std::string>{})) {
        const Browser* browser = Browser::withID(id);
        if (browser == nullptr) continue;
        BrowserApp app = BrowserApp::of(*browser);
        if (source_.isInstalled(app)) chosen.push_back(std::move(app));
    }
    targets = SyncTargets::ordered(chosen, targetBrowsers);

    const std::vector<std::string> twoWay = source_.twoWayTargets();
    twoWayBrowsers.clear();
    // Two-way is kept per profile in the models but per browser here: a browser counts as two-way
    // when its first saved profile is.
    for (const auto& [browserID, profileID] : targetProfiles) {
        if (contains(twoWay, profileID)) twoWayBrowsers.insert(browserID);
    }
    // These copies are the baseline advance() compares against, so it writes two-way only where a
    // browser's profile or setting changed.
    loadedProfiles = targetProfiles;
    loadedTwoWay = twoWayBrowsers;
    // A saved reference means setup has run before, so the welcome is skipped.
    if (savedReference || inSettings) step = Step::reference;
}

bool SetupState::canContinue() const {
    switch (step) {
    case Step::welcome:
        return true;
    case Step::reference:
        return reference.has_value();
    case Step::targets:
        return !targets.empty();
    case Step::connect:
        // Every target browser must resolve. Example: targets Chrome and Brave with only Chrome's
        // chosen profile connected give one resolved target out of two, so Continue stays
        // disabled.
        return resolvedReference().has_value() && resolvedTargets().size() == targets.size();
    case Step::firstSync:
        return true;
    }
    return false;
}

void SetupState::advance(SetupActions& actions) {
    // Only leaving the connect step commits; every other step just moves on.
    const std::optional<SyncReference> resolved = step == Step::connect ? resolvedReference() : std::nullopt;
    if (resolved) {
        const std::vector<std::string> resolvedIDs = resolvedTargets();
        const std::optional<std::string> referenceID = resolved->profileID();
        std::vector<std::string> committed = resolvedIDs;
        // Extra saved profiles are kept only while their browser is still a target, they are not
        // already committed, and they are not the new reference profile.
        for (const std::string& other : otherTargets) {
            if (!containsTarget(browserApp(other)) || contains(committed, other)) continue;
            if (referenceID && *referenceID == other) continue;
            committed.push_back(other);
        }
        actions.setReference(*resolved);
        actions.setTargets(committed);
        std::vector<std::string> browserIDs;
        for (const BrowserApp& app : targets) browserIDs.push_back(app.id);
        actions.setChosenBrowsers(browserIDs);
        // No two-way call is made with Safari as reference, matching twoWayLook's unavailable
        // look; profiles kept from otherTargets never get a two-way call here.
        if (!resolved->isSafari()) {
            for (const std::string& profileID : resolvedIDs) {
                const std::string browserID = browserApp(profileID).id;
                const bool on = twoWayBrowsers.contains(browserID);
                auto loadedProfile = loadedProfiles.find(browserID);
                // Example: Chrome loaded as p1 with two-way on and still p1 on makes no call;
                // switching it to p2 calls setTwoWay(true, p2).
                const bool unchanged = loadedProfile != loadedProfiles.end() && loadedProfile->second == profileID &&
                                       loadedTwoWay.contains(browserID) == on;
                if (!unchanged) actions.setTwoWay(on, profileID);
            }
        }
    }
    // next() stops at firstSync, so advancing there leaves the step where it is.
    step = next(step);
}

void SetupState::back() {
    if (step != Step::welcome) step = static_cast<Step>(static_cast<int>(step) - 1);
}

void SetupState::finish(SetupActions& actions, const std::function<void()>& dismiss) {
    actions.markSetupDone();
    actions.closeSetupWindow();
    if (inSettings) {
        // load() also returns the step to the reference step, since inSettings is set.
        load();
        if (dismiss) dismiss();
    }
}

SetupState::Step SetupState::next(Step step) {
    return step == Step::firstSync ? step : static_cast<Step>(static_cast<int>(step) + 1);
}

// ---- Profiles ---------------------------------------------------------------

bool SetupState::referenceIsSafari() const {
    // A missing reference compares unequal, so it never counts as Safari.
    return reference == BrowserApp::safari();
}

bool SetupState::containsTarget(const BrowserApp& app) const {
    return contains(targets, app);
}

std::vector<ChromeHub::Profile> SetupState::profiles(const BrowserApp& app) const {
    std::vector<ChromeHub::Profile> result;
    // The filter keeps the hub's order of profiles.
    for (ChromeHub::Profile& profile : source_.profiles()) {
        if (browserIDOf(profile) == app.id) result.push_back(std::move(profile));
    }
    return result;
}

bool SetupState::isConnected(const BrowserApp& app, const std::string& profileID) const {
    for (const ChromeHub::Profile& profile : profiles(app)) {
        if (profile.id == profileID) return true;
    }
    return false;
}

QString SetupState::profileLabel(const std::string& profileID) const {
    QString label;
    // The id's tail stands in when the hub has no name; the bookmark count is added only for a
    // connected profile that has reported.
    if (std::optional<std::string> name = source_.profileName(profileID)) {
        label = ui::verbatim(*name);
    } else {
        label = ui::textWith("Profile …%@", {ui::idTail(profileID)});
    }
    for (const ChromeHub::Profile& profile : source_.profiles()) {
        if (profile.id != profileID) continue;
        if (profile.report) {
            label += QStringLiteral(" · ") + ui::text("%lld bookmarks", {profile.report->bookmarks});
        }
        break;
    }
    return label;
}

BrowserApp SetupState::browserApp(const std::string& profileID) const {
    const Browser* browser = source_.profileBrowser(profileID);
    // withID must find "chrome", since the result is dereferenced on the next line.
    if (browser == nullptr) browser = Browser::withID("chrome");
    return BrowserApp::of(*browser);
}

std::optional<SyncReference> SetupState::resolvedReference() const {
    if (!reference) return std::nullopt;
    if (referenceIsSafari()) {
        // Safari needs no profile; it resolves only once the model reports it as loaded.
        if (source_.safari().kind == AppModel::SafariStatus::Kind::loaded) return SyncReference::safari();
        return std::nullopt;
    }
    // Any other reference resolves only to its chosen profile, and only while that profile is
    // connected under the reference browser.
    if (referenceProfile && isConnected(*reference, *referenceProfile))
        return SyncReference::profile(*referenceProfile);
    return std::nullopt;
}

std::optional<std::string> SetupState::resolvedTarget(const BrowserApp& app) const {
    auto entry = targetProfiles.find(app.id);
    if (entry == targetProfiles.end()) return std::nullopt;
    const std::string& profileID = entry->second;
    // A target whose profile is the reference profile does not resolve, so one profile is never
    // both reference and target.
    if (!referenceIsSafari() && referenceProfile == profileID) return std::nullopt;
    if (!isConnected(app, profileID)) return std::nullopt;
    return profileID;
}

std::vector<std::string> SetupState::resolvedTargets() const {
    std::vector<std::string> resolved;
    for (const BrowserApp& app : targets) {
        if (std::optional<std::string> profileID = resolvedTarget(app)) resolved.push_back(*profileID);
    }
    return resolved;
}

// ---- The reference and targets steps ------------------------------------------

void SetupState::selectReference(const BrowserApp& app) {
    reference = app;
    // Choosing Safari as reference removes it from the targets, so it is never its own target.
    if (app == BrowserApp::safari()) std::erase(targets, BrowserApp::safari());
}

std::vector<SyncDiagram::Candidate> SetupState::candidates(const BrowserApp& referenceApp) const {
    std::vector<SyncDiagram::Candidate> result;
    for (BrowserApp& app : source_.installedBrowsers()) {
        // Safari is never offered as a target candidate, so only 684 needs to remove it from the
        // targets.
        if (app == BrowserApp::safari()) continue;
        SyncDiagram::Candidate candidate;
        candidate.isSelected = containsTarget(app);
        // The reference browser stays a candidate, since another of its profiles can be a target.
        if (app == referenceApp) candidate.note = ui::text("Another profile");
        // The icon can show on only for a selected browser.
        candidate.twoWay = twoWayLook(referenceApp, candidate.isSelected && twoWayBrowsers.contains(app.id));
        candidate.app = std::move(app);
        result.push_back(std::move(candidate));
    }
    return result;
}

ui::TwoWayIcon::Look SetupState::twoWayLook(const BrowserApp& referenceApp, bool on) {
    if (referenceApp == BrowserApp::safari()) return ui::TwoWayIcon::Look::unavailable;
    return on ? ui::TwoWayIcon::Look::on : ui::TwoWayIcon::Look::off;
}

void SetupState::toggle(const BrowserApp& app) {
    if (containsTarget(app)) {
        std::erase(targets, app);
        // Dropping a target also clears its two-way flag, so adding it again starts one-way.
        twoWayBrowsers.erase(app.id);
    } else {
        targets.push_back(app);
    }
}

void SetupState::toggleTwoWay(const BrowserApp& app) {
    // Without a reference the two-way look cannot be decided, so the tap is ignored.
    if (!reference) return;
    switch (twoWayLook(*reference, containsTarget(app) && twoWayBrowsers.contains(app.id))) {
    case ui::TwoWayIcon::Look::unavailable:
        return;
    case ui::TwoWayIcon::Look::off:
        twoWayBrowsers.insert(app.id);
        // Turning two-way on also chooses the browser.
        if (!containsTarget(app)) targets.push_back(app);
        return;
    case ui::TwoWayIcon::Look::on:
        twoWayBrowsers.erase(app.id);
        return;
    }
}

// ---- The connect step -----------------------------------------------------------

std::vector<BrowserApp> SetupState::connectBrowsers() const {
    std::vector<BrowserApp> browsers;
    // A Safari reference needs no extension and gets no connect row; a browser that is both
    // reference and target appears once.
    if (reference && !referenceIsSafari()) browsers.push_back(*reference);
    for (const BrowserApp& app : targets) {
        if (!contains(browsers, app)) browsers.push_back(app);
    }
    return browsers;
}

SetupState::ProfileChoice SetupState::profileChoice(const BrowserApp& app) const {
    ProfileChoice choice;
    choice.app = app;
    const std::vector<ChromeHub::Profile> connected = profiles(app);
    const bool isReference = reference == app;
    const bool isTarget = containsTarget(app);
    // With no connected profile only the waiting row and possibly a family hint are offered;
    // pickers come once a profile connects.
    if (connected.empty()) {
        choice.waiting = true;
        if (app.browser && app.browser->family == Browser::Family::edge) {
            choice.familyHint =
                ui::text("Edge asks to allow extensions from other stores: allow it, then add Quendral.");
        } else if (app.browser && app.browser->family == Browser::Family::opera) {
            choice.familyHint =
                ui::text("Opera asks to add “Install Chrome Extensions” first: add it, then add Quendral.");
        }
        return choice;
    }
    if (isReference) {
        ProfileChoice::Picker picker;
        picker.label = isTarget ? ui::text("Reference profile") : ui::text("Profile");
        for (const ChromeHub::Profile& profile : connected) picker.options.push_back(profile.id);
        picker.selection = referenceProfile;
        choice.referencePicker = std::move(picker);
    }
    if (isTarget) {
        std::vector<std::string> candidates;
        for (const ChromeHub::Profile& profile : connected) {
            // The reference profile is left out of the target picker, so the same profile cannot
            // be picked for both.
            if (isReference && referenceProfile == profile.id) continue;
            candidates.push_back(profile.id);
        }
        if (candidates.empty()) {
            choice.noCandidateText = ui::textWith(
                "Add the extension to another profile of %@ to keep it equal to this one.", {ui::verbatim(app.name)});
        } else {
            ProfileChoice::Picker picker;
            picker.label = isReference ? ui::text("Profile to keep equal") : ui::text("Profile");
            picker.options = std::move(candidates);
            auto entry = targetProfiles.find(app.id);
            // The selection may name a profile not among the options; selectOfferedProfile
            // replaces such a selection with the first option.
            if (entry != targetProfiles.end()) picker.selection = entry->second;
            choice.targetPicker = std::move(picker);
        }
    }
    return choice;
}

void SetupState::selectOfferedProfile(std::optional<std::string>& selection, const std::vector<std::string>& offered) {
    if (selection && contains(offered, *selection)) return;
    // Example: selection p3 with offered [p1, p2] becomes p1; with nothing offered it becomes
    // empty.
    selection = offered.empty() ? std::nullopt : std::optional<std::string>(offered.front());
}

void SetupState::chooseTargetProfile(const std::string& browserID, const std::optional<std::string>& profileID) {
    if (profileID) {
        targetProfiles[browserID] = *profileID;
    } else {
        targetProfiles.erase(browserID);
    }
}

void SetupState::offerTargetProfiles(const std::string& browserID, const std::vector<std::string>& offered) {
    std::optional<std::string> selection;
    if (auto entry = targetProfiles.find(browserID); entry != targetProfiles.end()) selection = entry->second;
    selectOfferedProfile(selection, offered);
    // An empty selection erases the browser's entry, so that target stops resolving and Continue
    // stays disabled until a profile is offered.
    chooseTargetProfile(browserID, selection);
}

}  // namespace quendral
