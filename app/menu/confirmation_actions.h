#pragma once

#include <string>

#include "app/coordination/sync_coordinator.h"
#include "core/running/sync_consent.h"

namespace quendral {

// What the buttons of a confirmation read and call: the coordinator's
// current state of a target, its pending consents and its sync requests.
// Main thread only.
class ConfirmationActions {
public:
    virtual ~ConfirmationActions() = default;

    // The target's state; the default (waiting) for a target without one.
    virtual SyncCoordinator::TargetState state(const std::string& profileID) const = 0;
    // Stores what the user allowed for the target's next run, replacing a
    // consent stored for it before.
    virtual void storeConsent(const std::string& profileID, const SyncConsent& consent) = 0;
    virtual void requestSync(const std::string& reason) = 0;
};

// The same, carried out by the application's coordinator.
class CoordinatorConfirmations final : public ConfirmationActions {
public:
    // The coordinator must outlive this.
    explicit CoordinatorConfirmations(SyncCoordinator& coordinator) : coordinator_(coordinator) {}

    SyncCoordinator::TargetState state(const std::string& profileID) const override {
        return coordinator_.state(profileID);
    }
    void storeConsent(const std::string& profileID, const SyncConsent& consent) override {
        coordinator_.pendingConsents.insert_or_assign(profileID, consent);
    }
    void requestSync(const std::string& reason) override { coordinator_.requestSync(reason); }

private:
    SyncCoordinator& coordinator_;
};

}  // namespace quendral
