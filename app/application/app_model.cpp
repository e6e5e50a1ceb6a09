#include "app/application/app_model.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "app/coordination/observable.h"
#include "core/bridge/native_host_installer.h"
#include "core/model/backup_store.h"
#include "core/model/bridge.h"
#include "core/model/safari_bookmarks_reader.h"
#include "core/support/atomic_file.h"

namespace quendral {
namespace {

constexpr std::array<int, 4> checkIntervals{5, 15, 30, 60};

int storedCheckInterval(const UserDefaults& defaults) {
    std::optional<std::int64_t> stored = defaults.integer(AppModel::checkIntervalKey);
    if (stored && std::find(checkIntervals.begin(), checkIntervals.end(), *stored) != checkIntervals.end()) {
        return static_cast<int>(*stored);
    }
    return AppModel::defaultCheckInterval;
}

// Nothing of an unreadable settings file is lost; the log tells where it went.
// Found at start-up, the settings start from defaults; found later, the
// settings in use are written in its place. A file that could not be read or
// set aside is named with the error: a file unread at start-up is not written
// that run; otherwise the changes wait for a write that succeeds.
void logUnreadableSettings(const UserDefaults::Unreadable& unreadable, bool atStart, Log& log) {
    if (unreadable.moved) {
        log.error("Settings: the file could not be read and was kept as " + unreadable.aside.string() + "; " +
                  (atStart ? "starting from defaults" : "writing the settings in use instead"));
        return;
    }
    // Tried, the set-aside failed: the bytes were read but do not parse.
    const bool asideTried = !unreadable.aside.empty();
    const std::string error = " (" + unreadable.error.message() + ")";
    const std::string what = asideTried                  ? "does not parse and could not be set aside" + error
                             : unreadable.notRegularFile ? std::string("is not a regular file")
                                                         : "could not be read" + error;
    const std::string then = !atStart    ? "changes are not saved yet"
                             : asideTried ? "starting from defaults, changes are not saved yet"
                                          : "starting from defaults, changes are not saved";
    log.error("Settings: " + unreadable.file.string() + " " + what + "; " + then);
}

void logUnwrittenSettings(const UserDefaults::Unwritten& unwritten, Log& log) {
    log.error("Settings: " + unwritten.file.string() + " could not be written (" + unwritten.error.message() +
              "); changes are not saved yet");
}

}  // namespace

std::string AppModel::SafariStatus::description() const {
    switch (kind) {
    case Kind::loaded:
        return "loaded(bookmarks: " + std::to_string(stats.bookmarks) + ", folders: " + std::to_string(stats.folders) +
               ", maxDepth: " + std::to_string(stats.maxDepth) + ")";
    case Kind::failed: return "failed(\"" + message + "\")";
    case Kind::checking: return "checking";
    case Kind::needsFullDiskAccess: return "needsFullDiskAccess";
    }
    return {};
}

std::string AppModel::HostInstallStatus::description() const {
    switch (kind) {
    case Kind::failed: return "failed(\"" + message + "\")";
    case Kind::pending: return "pending";
    case Kind::installed: return "installed";
    case Kind::browserNotFound: return "browserNotFound";
    }
    return {};
}

AppModel::AppModel(Services services, QObject* parent) : QObject(parent), services_(std::move(services)) {
    if (!services_.readSafari) {
        services_.readSafari = [reader = SafariBookmarksReader(SafariBookmarksReader::defaultURL(services_.paths))] {
            return reader.read();
        };
    }
    if (!services_.installManifest) services_.installManifest = NativeHostInstaller::install;

    // Only this instance writes in its own folders: what a write killed
    // midway left there goes before anything is written anew. (The settings
    // file's own are removed by UserDefaults, beside its link target too.)
    for (const std::filesystem::path& folder :
         {Bridge::supportDirectory(services_.paths), BackupStore::defaultDirectory(services_.paths)}) {
        files::removeLeftoverTemporariesIn(folder);
    }

    if (const auto& unreadable = services_.defaults.unreadable()) {
        logUnreadableSettings(*unreadable, /*atStart=*/true, services_.statusLog);
    }
    services_.defaults.onUnreadable([&log = services_.statusLog](const UserDefaults::Unreadable& unreadable) {
        logUnreadableSettings(unreadable, /*atStart=*/false, log);
    });
    services_.defaults.onUnwritten([&log = services_.statusLog](const UserDefaults::Unwritten& unwritten) {
        logUnwrittenSettings(unwritten, log);
    });
    // The statuses start as checking and pending, unlogged (member defaults).
    chosenBrowsers_ = services_.defaults.stringList(chosenBrowsersKey);
    loginItemStatus_ = services_.loginItem.status();
    if (services_.makeUpdater) updater_ = services_.makeUpdater();
    notifier_ = services_.makeNotifier();
    // An interval outside the offered ones reads as the default; the stored
    // value stays until the user picks one.
    checkInterval_ = storedCheckInterval(services_.defaults);

    // From here on a host that finds no socket may launch the application again.
    std::error_code ignored;
    std::filesystem::remove(Bridge::quitMarkerURL(services_.paths), ignored);

    hub_ = std::make_unique<ChromeHub>(ChromeHub::Services{
        .server = services_.makeHubServer(),
        .main = services_.main,
        .background = services_.background,
        .clock = services_.clock,
        .defaults = services_.defaults,
        .log = services_.chromeLog,
        .socket = Bridge::socketURL(services_.paths),
        .paths = services_.paths,
    });
    sync_ = std::make_unique<SyncCoordinator>(SyncCoordinator::Services{
        .hub = *hub_,
        .main = services_.main,
        .pool = services_.pool,
        .clock = services_.clock,
        .defaults = services_.defaults,
        .log = services_.syncLog,
        .supportDirectory = Bridge::supportDirectory(services_.paths),
        .computerName = services_.computerName,
        .quietSpellLength = services_.quietSpell,
    });
    cleanupPort_ = std::make_unique<CoordinatorCleanup>(*sync_);
    cleanup_ = std::make_unique<CleanupModel>(*cleanupPort_, LinkChecker(linkChecks, LinkChecker::urlSession()),
                                              services_.main);

    std::weak_ptr<AppModel*> model = alive_;
    sync_->loadSafari = [model]() -> std::optional<SafariBookmarks> {
        std::shared_ptr<AppModel*> self = model.lock();
        return self ? (*self)->loadSafariForSync() : std::nullopt;
    };
    sync_->notify = [this](const std::string& key, const std::string& title, const std::string& body) {
        postNotification(key, title, body);
    };
    notifier_->setOnOpen([this, &sync = *sync_] { services_.windows.showHistory(sync); });
    hub_->onProfileConnected = [model](const std::string& profileID) {
        if (std::shared_ptr<AppModel*> self = model.lock()) (*self)->profileConnected(profileID);
    };
    hub_->onBookmarksChanged = [model](const std::string& profileID) {
        if (std::shared_ptr<AppModel*> self = model.lock()) (*self)->sync().profileChanged(profileID);
    };
    hub_->onDuplicateProfile = [model](const std::string& profileID) {
        if (std::shared_ptr<AppModel*> self = model.lock()) (*self)->sync().profileDuplicated(profileID);
    };

    services_.wake.setOnWake([this] { macDidWake(); });
    services_.launches.setOnLaunch([model](const std::string& bundleIdentifier) {
        if (std::shared_ptr<AppModel*> self = model.lock()) (*self)->applicationLaunched(bundleIdentifier);
    });

    restartPeriodicSync();
    reloadSafari();
    installNativeHosts();
    hub_->pingAll();
    sync_->requestSync("refresh");
    if (!services_.defaults.boolean(setupDoneKey).value_or(false)) {
        // After the constructor has returned, so the window finds the model whole.
        later([](AppModel& self) { self.showSetupAtLaunch(); });
    }
}

AppModel::~AppModel() {
    stopWork();
}

void AppModel::stopWork() {
    alive_.reset();
    if (periodicSync_) periodicSync_->cancel();
    if (fullDiskAccessWatch_) fullDiskAccessWatch_->cancel();
    services_.wake.setOnWake(nullptr);
    services_.launches.setOnLaunch(nullptr);
    notifier_->setOnOpen(nullptr);
    services_.defaults.onUnreadable(nullptr);
    services_.defaults.onUnwritten(nullptr);
}

bool AppModel::shutdown() {
    stopWork();
    // The coordinator goes before the hub fails its requests, so that a sync
    // cut short records no failure and posts no notification.
    cleanup_.reset();
    cleanupPort_.reset();
    sync_.reset();
    hub_->shutdown();
    return !services_.drainWorkers || services_.drainWorkers(workerGrace);
}

void AppModel::setSettingsTab(SettingsTab tab) {
    if (assignIfChanged(settingsTab_, tab)) emit settingsTabChanged();
}

void AppModel::prepareSettings(std::optional<SettingsTab> tab) {
    if (tab) setSettingsTab(*tab);
    ++settingsOpenings_;
    emit settingsOpeningsChanged();
}

void AppModel::showSetupAtLaunch() {
    services_.windows.showSetup(*this);
}

void AppModel::markSetupDone() {
    services_.defaults.setBoolean(setupDoneKey, true);
}

void AppModel::later(std::function<void(AppModel&)> work) {
    services_.main.post([model = std::weak_ptr<AppModel*>(alive_), work = std::move(work)] {
        if (std::shared_ptr<AppModel*> self = model.lock()) work(**self);
    });
}

void AppModel::setSafari(SafariStatus status) {
    if (!assignIfChanged(safari_, std::move(status))) return;
    services_.statusLog.notice("Safari: " + safari_.description());
    emit safariChanged();
}

void AppModel::setHostInstall(HostInstallStatus status) {
    if (!assignIfChanged(hostInstall_, std::move(status))) return;
    services_.statusLog.notice("Native host: " + hostInstall_.description());
    emit hostInstallChanged();
}

void AppModel::setChosenBrowsers(std::optional<std::vector<std::string>> browsers) {
    if (browsers) {
        services_.defaults.setStringList(chosenBrowsersKey, *browsers);
    } else {
        services_.defaults.remove(chosenBrowsersKey);
    }
    if (assignIfChanged(chosenBrowsers_, std::move(browsers))) emit chosenBrowsersChanged();
}

void AppModel::setCheckInterval(int minutes) {
    if (!assignIfChanged(checkInterval_, minutes)) return;
    services_.defaults.setInteger(checkIntervalKey, minutes);
    restartPeriodicSync();
    emit checkIntervalChanged();
}

void AppModel::profileConnected(const std::string& profileID) {
    const std::vector<std::string>& targets = sync_->targets();
    bool isTarget = std::find(targets.begin(), targets.end(), profileID) != targets.end();
    // References compare by their written form.
    const std::optional<SyncReference>& reference = sync_->reference();
    bool isReference = reference && reference->rawValue() == SyncReference::profile(profileID).rawValue();
    if (isTarget || isReference) sync_->requestSync("profile connected");
}

std::optional<SafariBookmarks> AppModel::loadSafariForSync() {
    return reloadSafari();
}

void AppModel::postNotification(const std::string&, const std::string& title, const std::string& body) {
    // Every notification under one identifier: each replaces the one before.
    later([title, body](AppModel& self) { self.notifier_->post(title, body, "status"); });
}

}  // namespace quendral
