/*
 * Builds the desktop's real services once and hands the model references to them through
 * modelServices. The constructor's initialiser list runs in the order the members are declared in
 * the header, not as written, so each member may use only those declared above it: defaults_ reads
 * clock_, the update windows' callback reaches fileManager_, and the view environment holds
 * browsers_. The wake and launch observers start only after every member exists.
 */
#include "app/shell/desktop_services.h"

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "app/bridge/socket_hub_server.h"
#include "core/model/bridge.h"
#include "platform/desktop_notifier.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// Gives the path only when it names a regular file the process may execute; the error_code
// overload turns a missing folder or file into false rather than an exception.
std::optional<fs::path> executableIn(const fs::path& folder, std::string_view name) {
    fs::path program = folder / name;
    std::error_code error;
    if (!fs::is_regular_file(program, error) || ::access(program.c_str(), X_OK) != 0) return std::nullopt;
    return program;
}

// A shorter quiet spell before memory is given back, in milliseconds, for
// measuring it without waiting a minute each time; nothing when unset or not
// a positive number.
std::optional<Clock::Duration> quietSpellFromEnvironment() {
    // The whole text must be one decimal number: "250" gives 250 ms, while "250ms" fails because
    // parsing stops before the end, and "0" or "-5" fail the positive check.
    const char* text = std::getenv("QUENDRAL_QUIET_SPELL_MS");
    if (text == nullptr) return std::nullopt;
    std::string_view value(text);
    long long milliseconds = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), milliseconds);
    if (error != std::errc() || end != value.data() + value.size() || milliseconds <= 0) return std::nullopt;
    return std::chrono::milliseconds(milliseconds);
}

}  // namespace

DesktopServices::DesktopServices(UserPaths paths, const fs::path& executableFolder)
    : paths_(std::move(paths)),
      application_(executableIn(executableFolder, "Quendral")),
      hostProgram_(hostProgramIn(executableFolder)),
      defaults_(UserDefaults::standardFile(paths_), clock_.wallTime()),
      loginItem_(paths_.config, application_),
      wake_(clock_),
      launches_(clock_),
      updateWindows_([this](const fs::path& file) { fileManager_.showFolder(file.parent_path()); }),
      browsers_(paths_, InstalledBrowsers::searchPathFromEnvironment()),
      viewEnvironment_(browsers_, fileManager_) {
    // A login entry that cannot be renewed does not stop start-up; it is only logged and left on
    // disk unchanged.
    if (std::optional<std::string> why = loginItem_.renewEarlierEntry()) {
        statusLog_.error("Login item: " + loginItem_.file().string() + " could not be renewed (" + *why +
                         "); it is left as it is");
    }
    wake_.start();
    launches_.start();
}

std::optional<fs::path> DesktopServices::hostProgramIn(const fs::path& folder) {
    return executableIn(folder, Bridge::hostExecutableName);
}

AppModel::Services DesktopServices::modelServices(AppWindows& windows, std::function<void()> terminate) {
    // Background work and the pool share one worker pool; readSafari, installManifest and
    // computerName stay empty, and the quiet spell is read from the environment each time this is
    // called.
    return AppModel::Services{
        .main = main_,
        .background = pool_,
        .pool = pool_,
        .clock = clock_,
        .defaults = defaults_,
        .statusLog = statusLog_,
        .chromeLog = chromeLog_,
        .syncLog = syncLog_,
        .paths = paths_,
        .makeHubServer = [this] { return std::unique_ptr<HubServer>(std::make_unique<SocketHubServer>(main_)); },
        .makeUpdater =
            [this] {
                // The updater is started here, before the model takes ownership, so it is already
                // running when handed over; its updates folder lies inside the support directory
                // derived from paths_.
                auto updater = std::make_unique<FeedUpdater>(
                    FeedUpdater::Options{.feedURL = FeedUpdater::builtInFeedURL(),
                                         .currentVersion = FeedUpdater::builtInVersion(),
                                         .updatesFolder = Bridge::supportDirectory(paths_) / "Updates"},
                    defaults_, clock_, updateWindows_);
                updater->start();
                return std::unique_ptr<Updater>(std::move(updater));
            },
        .makeNotifier = [] { return std::unique_ptr<Notifier>(std::make_unique<DesktopNotifier>()); },
        .loginItem = loginItem_,
        .wake = wake_,
        .launches = launches_,
        .windows = windows,
        .showFolder = [this](const fs::path& folder) { fileManager_.showFolder(folder); },
        .hostProgram = hostProgram_,
        .readSafari = {},
        .installManifest = {},
        .terminate = std::move(terminate),
        .computerName = {},
        .drainWorkers = WorkerPoolExecutor::drain,
        .quietSpell = quietSpellFromEnvironment(),
    };
}

}  // namespace quendral
