#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "app/application/app_model.h"
#include "app/ui/view_environment.h"
#include "core/support/user_paths.h"
#include "platform/autostart_login_item.h"
#include "platform/feed_updater.h"
#include "platform/file_manager.h"
#include "platform/gui/update_windows.h"
#include "platform/installed_browsers.h"
#include "platform/main_thread_executor.h"
#include "platform/process_launch_observer.h"
#include "platform/system_clock.h"
#include "platform/system_log.h"
#include "platform/system_wake_observer.h"
#include "platform/user_defaults.h"
#include "platform/worker_pool_executor.h"

namespace quendral {

// The real pieces the application runs on: the main thread and the worker
// pool, the system's clocks, the user's defaults, the three logs, and the
// desktop's login items, wakes, launches, file manager and the updater's
// windows. Made once, on the
// main thread with the Qt application running, before the model.
class DesktopServices {
public:
    // `executableFolder`: where the application's executable lies, beside which the host is.
    DesktopServices(UserPaths paths, const std::filesystem::path& executableFolder);
    DesktopServices(const DesktopServices&) = delete;
    DesktopServices& operator=(const DesktopServices&) = delete;

    // What the model works with; `terminate` ends the application.
    AppModel::Services modelServices(AppWindows& windows, std::function<void()> terminate);

    // The desktop facilities the windows call.
    ui::ViewEnvironment viewEnvironment() { return viewEnvironment_.environment(); }
    Clock& clock() { return clock_; }
    // The browsers installed, as the windows and the view environment find them.
    const InstalledBrowsers& installedBrowsers() const { return browsers_; }
    Log& statusLog() { return statusLog_; }

    // The host program beside the application's executable, when it is
    // there and may be run.
    static std::optional<std::filesystem::path> hostProgramIn(const std::filesystem::path& folder);

private:
    UserPaths paths_;
    std::optional<std::filesystem::path> application_;
    std::optional<std::filesystem::path> hostProgram_;
    MainThreadExecutor main_;
    WorkerPoolExecutor pool_;
    SystemClock clock_;
    UserDefaults defaults_;
    SystemLog statusLog_{"status"};
    SystemLog chromeLog_{"chrome"};
    SystemLog syncLog_{"sync"};
    AutostartLoginItem loginItem_;
    SystemWakeObserver wake_;
    ProcessLaunchObserver launches_;
    FileManager fileManager_;
    UpdateWindows updateWindows_;
    InstalledBrowsers browsers_;
    ui::DesktopViewEnvironment viewEnvironment_;
};

}  // namespace quendral
