#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "app/coordination/sync_coordinator.h"
#include "app/ui/settings_tab.h"
#include "core/model/sync_reference.h"
#include "core/support/dates.h"

namespace quendral {

// What the menu window reads of the application model and its sync
// coordinator, named as they name it. Main thread only; changed() tells
// that any of it may have changed.
class MenuSource : public QObject {
    Q_OBJECT

public:
    explicit MenuSource(QObject* parent = nullptr) : QObject(parent) {}
    ~MenuSource() override;

    // none while syncing runs; SyncCoordinator::distantFuture() for a pause until resumed
    virtual std::optional<Date> pausedUntil() const = 0;
    // A restore may have stopped halfway: why syncing is paused.
    virtual bool restoreUnfinished() const = 0;
    // the newest history entry of kind applied
    virtual std::optional<SyncHistoryEntry> lastChange() const = 0;
    virtual std::vector<std::string> targets() const = 0;
    virtual std::optional<SyncReference> reference() const = 0;
    virtual bool isBusy() const = 0;
    // The target's state; the default (waiting) for a target without one.
    virtual SyncCoordinator::TargetState state(const std::string& profileID) const = 0;

signals:
    void changed();
};

// What the menu window's controls call.
class MenuActions {
public:
    virtual ~MenuActions() = default;

    // AppModel: selects the tab when one is given, counts the opening.
    virtual void prepareSettings(std::optional<SettingsTab> tab) = 0;
    // Brings the application forward with the settings window.
    virtual void openSettings() = 0;
    virtual void quit() = 0;
    virtual void reloadSafari() = 0;
    virtual void installNativeHosts() = 0;
    // ChromeHub: asks every connected profile for fresh counts.
    virtual void pingAll() = 0;
    // SyncCoordinator.
    virtual void requestSync(const std::string& reason) = 0;
    // Until the date; none: until resumed.
    virtual void pause(std::optional<Date> until) = 0;
    virtual void resume() = 0;
};

}  // namespace quendral
