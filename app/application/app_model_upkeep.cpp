/*
 * Keeps the model's ties to the system current: the native-host manifests, the periodic check,
 * wake and launch events, the login item, the updater and quitting. installNativeHosts runs at
 * start-up, after Safari becomes readable, and on a later turn when a supported browser launches.
 * It folds the result for every browser folder into one status. The periodic check schedules its
 * next firing with the interval it started with, so a new interval takes effect only through
 * restartPeriodicSync. The updater calls do nothing, and read as off, when no updater was made.
 */
#include "app/application/app_model.h"

#include <set>
#include <system_error>

#include "app/coordination/localized.h"
#include "app/coordination/observable.h"
#include "core/bridge/native_host_installer.h"
#include "core/model/bridge.h"
#include "core/support/atomic_file.h"

namespace quendral {

void AppModel::installNativeHosts() {
    // Without the host program nothing is written, whichever browsers exist.
    if (!services_.hostProgram) {
        setHostInstall(HostInstallStatus::failed(localized("quendral-host is missing from the app")));
        return;
    }
    const NativeHostManifest manifest = NativeHostManifest::quendral(*services_.hostProgram);
    const Browser::DataRoot root = Browser::DataRoot::of(services_.paths);
    // One folder written is enough; else a refusal says pending; else the
    // first failure; else no browser is there at all.
    HostInstallStatus status = HostInstallStatus::browserNotFound();
    // Browsers may share a data folder; each folder is written once, and the first browser that
    // lists it is the one named in the log.
    std::set<std::filesystem::path> handled;
    for (const Browser& browser : Browser::all()) {
        for (const std::filesystem::path& folder : browser.dataDirectories(root)) {
            if (!handled.insert(folder).second) continue;
            try {
                services_.installManifest(manifest, folder);
                status = HostInstallStatus::installed();
            } catch (const NativeHostInstallError& error) {
                switch (error.kind) {
                // An absent browser leaves the status as it was.
                case NativeHostInstallError::Kind::browserNotFound: break;
                case NativeHostInstallError::Kind::permissionDenied:
                    services_.statusLog.error("Native host: no permission in " + browser.name);
                    // Precedence, for example: a refusal followed by a successful write gives
                    // installed, in either order. A failed write followed by a refusal gives
                    // pending, because a failed write replaces only browserNotFound.
                    if (status.kind != HostInstallStatus::Kind::installed) status = HostInstallStatus::pending();
                    break;
                case NativeHostInstallError::Kind::writeFailed:
                    services_.statusLog.error("Native host: " + browser.name + ": " + error.description);
                    if (status.kind == HostInstallStatus::Kind::browserNotFound) {
                        status = HostInstallStatus::failed(error.description);
                    }
                    break;
                }
            }
        }
    }
    setHostInstall(std::move(status));
}

void AppModel::restartPeriodicSync() {
    // The old timer is cancelled before the new one takes its place in periodicSync_.
    if (periodicSync_) periodicSync_->cancel();
    // Fixed for this run of the check: a new interval restarts it.
    schedulePeriodicSync(std::chrono::minutes(checkInterval_));
}

void AppModel::schedulePeriodicSync(Clock::Duration interval) {
    // On the continuous clock: time asleep counts toward the interval.
    periodicSync_ = services_.clock.schedule(ClockKind::continuous, interval,
                                             [model = std::weak_ptr<AppModel*>(alive_), interval] {
                                                 // The next firing is scheduled before the sync is
                                                 // requested, so the chain keeps its interval; once
                                                 // the model is gone, the chain stops here.
                                                 std::shared_ptr<AppModel*> self = model.lock();
                                                 if (!self) return;
                                                 (*self)->schedulePeriodicSync(interval);
                                                 (*self)->sync().requestSync("periodic check");
                                             });
}

void AppModel::macDidWake() {
    // alive_ is reset before the coordinator is destroyed, so an unexpired pointer means the
    // captured coordinator still exists.
    services_.main.post([&sync = *sync_, model = std::weak_ptr<AppModel*>(alive_)] {
        if (!model.expired()) sync.requestSync("Mac woke up");
    });
}

void AppModel::applicationLaunched(const std::string& bundleIdentifier) {
    // Empty identifiers and non-browsers are ignored; the reinstall runs on a later turn of the
    // main thread.
    if (bundleIdentifier.empty() || Browser::withBundleIdentifier(bundleIdentifier) == nullptr) return;
    later([](AppModel& self) { self.installNativeHosts(); });
}

bool AppModel::opensAtLogin() const {
    // Both registered and waiting for approval read as on.
    return loginItemStatus_ == LoginItem::Status::enabled || loginItemStatus_ == LoginItem::Status::requiresApproval;
}

void AppModel::setOpensAtLogin(bool opens) {
    try {
        if (opens) {
            services_.loginItem.registerItem();
        } else {
            services_.loginItem.unregisterItem();
        }
        // A success clears any earlier error.
        setLoginItemError(std::nullopt);
    } catch (const LoginItemError& error) {
        setLoginItemError(error.what());
    }
    // The status is read again whatever the outcome.
    setLoginItemStatus(services_.loginItem.status());
}

void AppModel::refreshLoginItemStatus() {
    setLoginItemStatus(services_.loginItem.status());
}

void AppModel::setLoginItemStatus(LoginItem::Status status) {
    if (assignIfChanged(loginItemStatus_, status)) emit loginItemStatusChanged();
}

void AppModel::setLoginItemError(std::optional<std::string> error) {
    if (assignIfChanged(loginItemError_, std::move(error))) emit loginItemErrorChanged();
}

bool AppModel::automaticallyChecksForUpdates() const {
    return updater_ && updater_->automaticallyChecksForUpdates();
}

void AppModel::setAutomaticallyChecksForUpdates(bool value) {
    if (updater_) updater_->setAutomaticallyChecksForUpdates(value);
}

bool AppModel::automaticallyDownloadsUpdates() const {
    return updater_ && updater_->automaticallyDownloadsUpdates();
}

void AppModel::setAutomaticallyDownloadsUpdates(bool value) {
    if (updater_) updater_->setAutomaticallyDownloadsUpdates(value);
}

void AppModel::checkForUpdates() {
    if (updater_) updater_->checkForUpdates();
}

void AppModel::quit() {
    std::filesystem::path marker = Bridge::quitMarkerURL(services_.paths);
    try {
        files::createDirectories(marker.parent_path(), 0700);
        // The marker's presence is the signal; start-up removes it, after which a host that finds
        // no socket may launch the application again.
        files::writeAtomically(marker, "");
    } catch (const files::FileError&) {
        // The application ends all the same.
    }
    services_.terminate();
}

}  // namespace quendral
