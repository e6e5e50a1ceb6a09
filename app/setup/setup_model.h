#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "app/application/app_model.h"
#include "app/bridge/chrome_hub.h"
#include "app/coordination/sync_coordinator.h"
#include "core/model/sync_reference.h"
#include "platform/browser_app.h"

namespace quendral {

// What the setup flow reads of the application model, its hub and its sync
// coordinator, named as they name it, and of the desktop's installed
// browsers. Main thread only; changed() tells that any of it may have changed.
class SetupSource : public QObject {
    Q_OBJECT

public:
    explicit SetupSource(QObject* parent = nullptr) : QObject(parent) {}
    ~SetupSource() override;

    // SyncCoordinator.
    virtual std::optional<SyncReference> reference() const = 0;
    virtual std::vector<std::string> targets() const = 0;
    virtual std::vector<std::string> twoWayTargets() const = 0;
    virtual SyncCoordinator::ReferenceStatus referenceStatus() const = 0;
    // The target's state; the default (waiting) for a target without one.
    virtual SyncCoordinator::TargetState state(const std::string& profileID) const = 0;

    // ChromeHub: the connected profiles in the hub's order.
    virtual std::vector<ChromeHub::Profile> profiles() const = 0;
    // The connected profile's name, else the one remembered.
    virtual std::optional<std::string> profileName(const std::string& profileID) const = 0;
    // The connected profile's browser, else the one it last connected from; null when unknown.
    virtual const Browser* profileBrowser(const std::string& profileID) const = 0;

    // AppModel.
    virtual AppModel::SafariStatus safari() const = 0;
    virtual std::optional<std::vector<std::string>> chosenBrowsers() const = 0;
    virtual bool opensAtLogin() const = 0;

    // The installed browsers, found afresh: Safari first, then the catalogue's.
    virtual std::vector<BrowserApp> installedBrowsers() const = 0;
    // Whether the desktop finds the browser's application.
    virtual bool isInstalled(const BrowserApp& app) const = 0;

signals:
    void changed();
};

// What the setup flow writes, in the models and on the desktop.
class SetupActions {
public:
    virtual ~SetupActions() = default;

    // SyncCoordinator: each ignores a value equal to the current one.
    virtual void setReference(const SyncReference& reference) = 0;
    virtual void setTargets(const std::vector<std::string>& targets) = 0;
    virtual void setTwoWay(bool on, const std::string& profileID) = 0;
    // AppModel.
    virtual void setChosenBrowsers(const std::vector<std::string>& browserIDs) = 0;
    virtual void setOpensAtLogin(bool opens) = 0;
    virtual void openFullDiskAccessSettings() = 0;
    // Stores "setupDone" as true.
    virtual void markSetupDone() = 0;
    // Closes the setup window when it exists (it is kept for later).
    virtual void closeSetupWindow() = 0;
};

}  // namespace quendral
