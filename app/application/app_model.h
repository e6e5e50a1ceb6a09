#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>

#include "app/bridge/chrome_hub.h"
#include "app/bridge/hub_server.h"
#include "app/cleanup/cleanup_model.h"
#include "app/cleanup/coordinator_cleanup.h"
#include "app/coordination/sync_coordinator.h"
#include "app/ui/settings_tab.h"
#include "core/bridge/native_host_manifest.h"
#include "core/model/bookmark_stats.h"
#include "core/model/safari_bookmarks.h"
#include "core/support/user_paths.h"
#include "platform/clock.h"
#include "platform/executor.h"
#include "platform/launch_observer.h"
#include "platform/log.h"
#include "platform/login_item.h"
#include "platform/notifier.h"
#include "platform/safari_bookmarks_watcher.h"
#include "platform/updater.h"
#include "platform/user_defaults.h"
#include "platform/wake_observer.h"

namespace quendral {

class AppModel;

// The windows the model opens by itself. Main thread only.
class AppWindows {
public:
    virtual ~AppWindows() = default;

    // The first-run setup window.
    virtual void showSetup(AppModel& model) = 0;
    // The sync log window, which a click on a notification opens.
    virtual void showHistory(SyncCoordinator& sync) = 0;
};

// The application's one long-lived model: it owns the hub, the coordinator,
// the cleanup, the notifier and the Safari watch, keeps the application-wide settings and
// status, and its constructor is the application's start-up. Lives on the
// main thread and is used only there; views hear of each change through the
// signal named after the field.
class AppModel : public QObject {
    Q_OBJECT

public:
    // What the last read of Safari's bookmarks found.
    struct SafariStatus {
        enum class Kind { loaded, failed, checking, needsFullDiskAccess };
        Kind kind = Kind::checking;
        BookmarkStats stats;  // loaded only
        std::string message;  // failed only: the sentence for the user

        static SafariStatus loaded(BookmarkStats stats) { return {Kind::loaded, stats, {}}; }
        static SafariStatus failed(std::string message) { return {Kind::failed, {}, std::move(message)}; }
        static SafariStatus checking() { return {Kind::checking, {}, {}}; }
        static SafariStatus needsFullDiskAccess() { return {Kind::needsFullDiskAccess, {}, {}}; }

        // As logged: the case name, with its value in parentheses.
        std::string description() const;

        friend bool operator==(const SafariStatus&, const SafariStatus&) = default;
    };

    // How the last installation of the native-messaging manifests ended.
    struct HostInstallStatus {
        enum class Kind { failed, pending, installed, browserNotFound };
        Kind kind = Kind::pending;
        std::string message;  // failed only

        static HostInstallStatus failed(std::string message) { return {Kind::failed, std::move(message)}; }
        static HostInstallStatus pending() { return {Kind::pending, {}}; }
        static HostInstallStatus installed() { return {Kind::installed, {}}; }
        static HostInstallStatus browserNotFound() { return {Kind::browserNotFound, {}}; }

        std::string description() const;

        friend bool operator==(const HostInstallStatus&, const HostInstallStatus&) = default;
    };

    // Writes one manifest into one browser data folder: NativeHostInstaller::install.
    using ManifestInstaller = std::function<bool(const NativeHostManifest&, const std::filesystem::path&)>;

    // What the model works with. The references must outlive the model; the
    // factories are called once, in the order of start-up.
    struct Services {
        Executor& main;
        Executor& background;  // the hub's reads of the browsers' files
        Executor& pool;        // a sync's core work
        Clock& clock;
        UserDefaults& defaults;
        Log& statusLog;  // the "status" category
        Log& chromeLog;  // the hub's "chrome" category
        Log& syncLog;    // the coordinator's "sync" category
        UserPaths paths;
        std::function<std::unique_ptr<HubServer>()> makeHubServer;
        // An updater already started; none leaves the switches off.
        std::function<std::unique_ptr<Updater>()> makeUpdater;
        std::function<std::unique_ptr<Notifier>()> makeNotifier;
        LoginItem& loginItem;
        WakeObserver& wake;
        LaunchObserver& launches;
        AppWindows& windows;
        // Shows a folder in the file manager.
        std::function<void(const std::filesystem::path&)> showFolder;
        // The host program the manifests name; none when it is missing.
        std::optional<std::filesystem::path> hostProgram;
        // Reads Safari's bookmarks, throwing SafariBookmarksError; the reader
        // at its default location when not given.
        std::function<SafariBookmarks()> readSafari;
        // NativeHostInstaller::install when not given.
        ManifestInstaller installManifest;
        // Ends the application (after the quit marker is written).
        std::function<void()> terminate;
        // This computer's name for the coordinator; the system's when not given.
        std::function<std::string()> computerName;
        // Waits at most the given time for the work posted to `pool` and
        // `background` to end, handling the main thread's work meanwhile;
        // whether it all ended. Nothing is waited for when not given.
        std::function<bool(std::chrono::milliseconds)> drainWorkers;
        // The coordinator's quiet spell before freed memory is given back;
        // its own when not given.
        std::optional<Clock::Duration> quietSpell{};
    };

    // The user-defaults keys of the model.
    static constexpr std::string_view chosenBrowsersKey = "chosenBrowsers";
    static constexpr std::string_view checkIntervalKey = "checkIntervalMinutes";
    static constexpr std::string_view setupDoneKey = "setupDone";
    static constexpr int defaultCheckInterval = 15;
    static constexpr std::chrono::seconds fullDiskAccessPollInterval{2};
    static constexpr std::chrono::seconds safariWatchLatency{2};
    // Links the cleanup checks at the same time.
    static constexpr int linkChecks = 8;
    // How long quitting waits for the worker threads.
    static constexpr std::chrono::seconds workerGrace{2};
    // Where macOS grants the permission to read Safari's bookmarks. Linux has
    // no such pane: the folder of the file is shown instead.
    static constexpr std::string_view fullDiskAccessSettingsAddress =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";

    // The start-up of the application, in its fixed order. Cannot fail.
    explicit AppModel(Services services, QObject* parent = nullptr);
    // Stops its timers; work it posted finds it gone and does nothing.
    ~AppModel() override;
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    // The observed fields.
    const SafariStatus& safari() const { return safari_; }
    const HostInstallStatus& hostInstall() const { return hostInstall_; }
    const std::optional<std::vector<std::string>>& chosenBrowsers() const { return chosenBrowsers_; }
    int checkInterval() const { return checkInterval_; }
    LoginItem::Status loginItemStatus() const { return loginItemStatus_; }
    const std::optional<std::string>& loginItemError() const { return loginItemError_; }
    SettingsTab settingsTab() const { return settingsTab_; }
    void setSettingsTab(SettingsTab tab);
    // How often the settings window was opened through prepareSettings.
    int settingsOpenings() const { return settingsOpenings_; }

    // Every assignment is stored (nothing removes the key); observers hear
    // only of a change.
    void setChosenBrowsers(std::optional<std::vector<std::string>> browsers);
    // A new value is stored and restarts the periodic check; not validated.
    void setCheckInterval(int minutes);

    ChromeHub& hub() const { return *hub_; }
    SyncCoordinator& sync() const { return *sync_; }
    CleanupModel& cleanup() const { return *cleanup_; }
    Notifier& notifier() const { return *notifier_; }
    const std::optional<SafariBookmarks>& lastSafari() const { return lastSafari_; }
    const SafariBookmarksWatcher* watcher() const { return watcher_.get(); }
    bool isWatchingFullDiskAccess() const { return fullDiskAccessWatch_.has_value(); }
    const UserPaths& paths() const { return services_.paths; }

    // Callbacks installed at start-up, public for the views and tests.
    // The hub's: a sync when the reference or a target connected.
    void profileConnected(const std::string& profileID);
    // The coordinator's Safari loader.
    std::optional<SafariBookmarks> loadSafariForSync();
    // The coordinator's poster: under the one identifier "status", later.
    void postNotification(const std::string& key, const std::string& title, const std::string& body);

    // Before the settings window opens from the menu: selects `tab` when
    // given, and counts the opening (the browsers tab is built afresh each time).
    void prepareSettings(std::optional<SettingsTab> tab);
    // Opens the settings window; the menu sets it when it is shown.
    std::function<void()> openSettingsWindow;

    // Opens the setup window on a first launch (start-up posts it).
    void showSetupAtLaunch();
    // The setup's "Done": later launches no longer open the setup window.
    void markSetupDone();

    // Safari: reads the file now and updates `safari` and `lastSafari`.
    std::optional<SafariBookmarks> reloadSafari();
    void startSafariWatcher();
    // The watcher's handler: a sync when the reference is Safari and its
    // bookmarks changed, or could not be read.
    void safariBookmarksChanged();
    // Reads every two seconds until Safari's bookmarks are readable (one poll at a time).
    void watchFullDiskAccess();

    // Writes the manifests into every supported browser and sets `hostInstall`.
    void installNativeHosts();
    // (Re)starts the periodic check with the current interval.
    void restartPeriodicSync();
    void macDidWake();
    // A launched application: reinstalls the manifests when it is a supported browser.
    void applicationLaunched(const std::string& bundleIdentifier);

    // Whether the application opens at login: registered, or waiting for the
    // user's approval. Setting it records a failure in loginItemError.
    bool opensAtLogin() const;
    void setOpensAtLogin(bool opens);
    // Reads the login item's status again (the user may have changed it
    // elsewhere); observers hear only of a change.
    void refreshLoginItemStatus();

    // The updater's two switches, kept by the updater, and its check.
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool value);
    bool automaticallyDownloadsUpdates() const;
    void setAutomaticallyDownloadsUpdates(bool value);
    void checkForUpdates();

    // Sends the user where Safari's bookmarks can be made readable.
    void openFullDiskAccessSettings();

    // Writes the quit marker, then ends the application.
    void quit();

    // The application's end, once its event loop has returned and before the
    // model is destroyed: nothing posted or timed runs any more, a sync
    // under way is dropped as the end of the process would drop it (nothing
    // of it is recorded), the hub stops and fails every request still
    // waiting, and the worker threads get `workerGrace` to end. Whether they
    // all ended. Nothing but the destructor may use the model afterwards.
    bool shutdown();

signals:
    void safariChanged();
    void hostInstallChanged();
    void chosenBrowsersChanged();
    void checkIntervalChanged();
    void loginItemStatusChanged();
    void loginItemErrorChanged();
    void settingsTabChanged();
    void settingsOpeningsChanged();

private:
    void setSafari(SafariStatus status);
    void setHostInstall(HostInstallStatus status);
    void setLoginItemStatus(LoginItem::Status status);
    void setLoginItemError(std::optional<std::string> error);
    void scheduleFullDiskAccessPoll();
    void pollFullDiskAccess();
    void schedulePeriodicSync(Clock::Duration interval);
    // Runs `work` on a later turn of the main thread while the model lives.
    void later(std::function<void(AppModel&)> work);
    // Cancels the timers and posted work and lets go of the system's observers.
    void stopWork();

    Services services_;
    SafariStatus safari_;
    HostInstallStatus hostInstall_;
    std::optional<std::vector<std::string>> chosenBrowsers_;
    int checkInterval_ = defaultCheckInterval;
    LoginItem::Status loginItemStatus_ = LoginItem::Status::notRegistered;
    std::optional<std::string> loginItemError_;
    SettingsTab settingsTab_ = SettingsTab::general;
    int settingsOpenings_ = 0;
    std::unique_ptr<Updater> updater_;
    std::unique_ptr<Notifier> notifier_;
    std::unique_ptr<ChromeHub> hub_;
    std::unique_ptr<SyncCoordinator> sync_;
    std::unique_ptr<CoordinatorCleanup> cleanupPort_;
    std::unique_ptr<CleanupModel> cleanup_;
    std::unique_ptr<SafariBookmarksWatcher> watcher_;
    std::optional<Timer> fullDiskAccessWatch_;
    std::optional<Timer> periodicSync_;
    std::optional<SafariBookmarks> lastSafari_;
    // Work posted for later holds this weakly.
    std::shared_ptr<AppModel*> alive_ = std::make_shared<AppModel*>(this);
};

}  // namespace quendral
