#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "app/ui/settings_tab.h"
#include "core/model/sync_reference.h"
#include "core/planning/sync_summary.h"
#include "core/support/dates.h"

namespace quendral {

// A target's status as the views tell statuses apart: the cases of the
// coordinator's status, without what each carries.
enum class TargetStatusKind {
    needsConfirmation,
    upToDate,
    synced,
    failed,
    extensionOutdated,
    standby,
    waiting,
    offline,
    syncing,
};

// What the menu window shows of the newest applied history entry.
struct LastChange {
    Date lastDate;
    std::optional<SyncSummary> summary;

    friend bool operator==(const LastChange&, const LastChange&) = default;
};

// What the menu window reads of the application model and its sync
// coordinator, named as they name it. Main thread only; changed() tells
// that any of it may have changed.
class MenuSource : public QObject {
    Q_OBJECT

public:
    ~MenuSource() override;

    // none while syncing runs; dates::distantFuture for a pause until resumed
    virtual std::optional<Date> pausedUntil() const = 0;
    // the newest history entry of kind applied
    virtual std::optional<LastChange> lastChange() const = 0;
    virtual std::vector<std::string> targets() const = 0;
    virtual std::optional<SyncReference> reference() const = 0;
    virtual bool isBusy() const = 0;
    // The status of the target's state; waiting for a target without one.
    virtual TargetStatusKind status(const std::string& profileID) const = 0;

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
