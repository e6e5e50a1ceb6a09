#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QString>

#include "app/setup/setup_model.h"
#include "app/setup/sync_diagram.h"
#include "app/ui/two_way_icon.h"

namespace quendral {

// The setup flow's own state, which lives as long as one setup view, and
// its operations. Every choice stays here until the user leaves the connect
// step; only then does the flow commit it, in a fixed order, to the models.
// Main thread only.
class SetupState {
public:
    enum class Step { welcome = 0, reference = 1, targets = 2, connect = 3, firstSync = 4 };

    // How the connect step offers the profiles of one browser.
    struct ProfileChoice {
        struct Picker {
            QString label;
            std::vector<std::string> options;  // profile ids, in the hub's order
            std::optional<std::string> selection;
            friend bool operator==(const Picker&, const Picker&) = default;
        };
        BrowserApp app;
        // No extension of it has connected yet: the waiting row and the store button.
        bool waiting = false;
        std::optional<QString> familyHint;  // Edge's and Opera's extra step, while waiting
        std::optional<Picker> referencePicker;
        std::optional<Picker> targetPicker;
        std::optional<QString> noCandidateText;  // a target browser with only the reference profile
        friend bool operator==(const ProfileChoice&, const ProfileChoice&) = default;
    };

    // The source must outlive the state.
    SetupState(const SetupSource& source, bool inSettings);

    // ---- The state ------------------------------------------------------
    const bool inSettings;
    Step step;
    std::optional<BrowserApp> reference;
    std::vector<BrowserApp> targets;  // in the user's order
    std::optional<std::string> referenceProfile;
    std::map<std::string, std::string> targetProfiles;  // browser id -> profile id
    std::vector<std::string> otherTargets;              // saved target profiles beyond the first of their browser
    std::set<std::string> twoWayBrowsers;
    std::map<std::string, std::string> loadedProfiles;
    std::set<std::string> loadedTwoWay;
    bool loaded = false;
    bool copiedStoreLink = false;

    // ---- The flow --------------------------------------------------------
    // All five steps, or without the welcome in the settings.
    std::vector<Step> visibleSteps() const;
    bool isFirstVisibleStep() const;
    // Fills the state from the models.
    void load();
    // Whether "Start" or "Continue" is enabled.
    bool canContinue() const;
    // "Start" or "Continue": commits on the connect step, then moves on.
    void advance(SetupActions& actions);
    // "Back": nothing committed is undone.
    void back();
    // "Done": setupDone, the setup window closed; in the settings the state
    // is loaded again and `dismiss` closes the settings.
    void finish(SetupActions& actions, const std::function<void()>& dismiss);

    // ---- Profiles and what the choices resolve to ------------------------
    bool referenceIsSafari() const;
    // The connected profiles of the browser; an unknown browser counts as Chrome.
    std::vector<ChromeHub::Profile> profiles(const BrowserApp& app) const;
    // The name (or "Profile …" and the id's last four characters), with the
    // bookmark count once the profile reported it.
    QString profileLabel(const std::string& profileID) const;
    // The profile's browser; Chrome when the hub knows none.
    BrowserApp browserApp(const std::string& profileID) const;
    std::optional<SyncReference> resolvedReference() const;
    std::optional<std::string> resolvedTarget(const BrowserApp& app) const;
    // The resolved profile of every target browser that resolves, in order.
    std::vector<std::string> resolvedTargets() const;

    // ---- The reference and targets steps ---------------------------------
    void selectReference(const BrowserApp& app);
    std::vector<SyncDiagram::Candidate> candidates(const BrowserApp& reference) const;
    static ui::TwoWayIcon::Look twoWayLook(const BrowserApp& reference, bool on);
    void toggle(const BrowserApp& app);
    void toggleTwoWay(const BrowserApp& app);

    // ---- The connect step -------------------------------------------------
    // The reference browser (not Safari), then each target browser, each once.
    std::vector<BrowserApp> connectBrowsers() const;
    ProfileChoice profileChoice(const BrowserApp& app) const;
    // A picker coming on screen: a selection among the offered profiles
    // stays, else the first offered profile (none when nothing is offered).
    static void selectOfferedProfile(std::optional<std::string>& selection, const std::vector<std::string>& offered);
    // The target picker of a browser: writes its entry (none removes it).
    void chooseTargetProfile(const std::string& browserID, const std::optional<std::string>& profileID);
    // The same through the picker's on-screen rule.
    void offerTargetProfiles(const std::string& browserID, const std::vector<std::string>& offered);

private:
    static Step next(Step step);
    bool containsTarget(const BrowserApp& app) const;
    bool isConnected(const BrowserApp& app, const std::string& profileID) const;

    const SetupSource& source_;
};

}  // namespace quendral
