/*
 * Builds an AppModel on the HubTestbed's fakes plus the testbed's own logs, observers and pool,
 * and records in `trace` the order in which the model uses its factories, Safari read and manifest
 * installer. start() can be called again as a restart: the old model is destroyed and its posted
 * work settled before a new one is built. The raw notifier and updater pointers point into objects
 * the model owns, so each start clears them and the factories set them again. requests() and
 * statusLines() read back what the recording logs caught.
 */
#include "tests/support/application/app_model_testbed.h"

#include "core/model/bridge.h"
#include "core/model/safari_bookmarks_reader.h"
#include "tests/support/platform/qt_application.h"

namespace quendral::testing {
namespace {

// Sync log lines starting with this text are requests; requests() returns what follows it.
constexpr std::string_view requestPrefix = "Sync requested: ";

}  // namespace

AppModelTestbed::AppModelTestbed() : hostProgram(bed.folder / "bin" / "quendral-host") {
    // The Safari watcher listens through the Qt event loop.
    ensureQtApplication();
}

// The model goes first, so work it posts while being destroyed still runs in settle.
AppModelTestbed::~AppModelTestbed() {
    model.reset();
    bed.settle();
}

AppModel& AppModelTestbed::start() {
    // The old model is destroyed and settled before the new one is made, so two models never share
    // the defaults and fakes.
    if (model) {
        model.reset();
        bed.settle();
    }
    // Cleared because the objects they pointed to died with the old model.
    notifier = nullptr;
    updater = nullptr;
    AppModel::ManifestInstaller install;
    // Wrapped only when a test set an installer, so the trace records the folder before that
    // installer runs. Otherwise `install` is passed empty.
    if (installManifest) {
        install = [this](const NativeHostManifest& manifest, const std::filesystem::path& folder) {
            trace.push_back("manifest " + folder.string());
            return installManifest(manifest, folder);
        };
    }
    model = std::make_unique<AppModel>(AppModel::Services{
        .main = bed.main,
        .background = bed.background,
        .pool = pool,
        .clock = bed.clock,
        .defaults = *bed.defaults,
        .statusLog = statusLog,
        .chromeLog = bed.log,
        .syncLog = syncLog,
        .paths = bed.paths,
        .makeHubServer =
            [this] {
                trace.push_back("hub server");
                // The server carries the testbed's start error and is exposed through bed.server
                // for the test to drive.
                auto server = std::make_unique<FakeHubServer>(bed.main);
                server->startError = bed.startError;
                bed.server = server.get();
                return std::unique_ptr<HubServer>(std::move(server));
            },
        .makeUpdater =
            [this] {
                trace.push_back("updater");
                auto made = std::make_unique<FakeUpdater>();
                updater = made.get();
                return std::unique_ptr<Updater>(std::move(made));
            },
        .makeNotifier =
            [this] {
                trace.push_back("notifier");
                auto made = std::make_unique<RecordingNotifier>();
                notifier = made.get();
                return std::unique_ptr<Notifier>(std::move(made));
            },
        .loginItem = loginItem,
        .wake = wake,
        .launches = launches,
        .windows = windows,
        .showFolder = [this](const std::filesystem::path& folder) { foldersShown.push_back(folder); },
        .hostProgram = hostProgram,
        .readSafari =
            [this] {
                trace.push_back("safari read");
                // A test's reader wins; otherwise the bookmarks file at the default location under
                // the testbed's paths is read.
                if (readSafari) return readSafari();
                return SafariBookmarksReader(safariFile()).read();
            },
        .installManifest = install,
        .terminate = [this] { ++terminations; },
        .computerName = [] { return std::string("Office"); },
        .drainWorkers =
            [this](std::chrono::milliseconds limit) {
                drains.push_back(limit);
                // Runs the three queues in turn until a pass over all of them runs nothing, since
                // work on one queue may post to another.
                while (pool.runAll() + bed.background.runAll() + bed.main.runAll() > 0) {
                }
                return drained;
            },
    });
    // Replaces the coordinator's run with a coroutine that ends at once, ignoring the consents.
    if (stubRuns) model->sync().runBody = [this](SyncCoordinator::Consents) { return stubRun(); };
    return *model;
}

QCoro::Task<> AppModelTestbed::stubRun() {
    co_return;
}

std::vector<std::string> AppModelTestbed::requests() const {
    std::vector<std::string> reasons;
    for (const RecordingLog::Line& line : syncLog.lines) {
        if (line.message.starts_with(requestPrefix)) reasons.push_back(line.message.substr(requestPrefix.size()));
    }
    return reasons;
}

std::vector<std::string> AppModelTestbed::statusLines() const {
    std::vector<std::string> lines;
    for (const RecordingLog::Line& line : statusLog.lines) lines.push_back(line.message);
    return lines;
}

std::filesystem::path AppModelTestbed::supportDirectory() const {
    return Bridge::supportDirectory(bed.paths);
}

std::filesystem::path AppModelTestbed::safariFile() const {
    return SafariBookmarksReader::defaultURL(bed.paths);
}

}  // namespace quendral::testing
