#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/application/app_model.h"
#include "tests/support/hub/hub_testbed.h"
#include "tests/support/platform/fake_executor.h"
#include "tests/support/platform/fake_login_item.h"
#include "tests/support/platform/fake_system_events.h"
#include "tests/support/platform/fake_updater.h"
#include "tests/support/platform/recording_log.h"
#include "tests/support/platform/recording_notifier.h"

namespace quendral::testing {

// The windows the model opened, in order: "setup" or "history".
class RecordingWindows final : public AppWindows {
public:
    void showSetup(AppModel&) override { shown.push_back("setup"); }
    void showHistory(SyncCoordinator&) override { shown.push_back("history"); }

    std::vector<std::string> shown;
};

// An application model on fakes: the hub's (server, main thread, worker
// pools, clocks, user defaults and user folders in a temporary folder),
// observers the test plays, and its own logs. Safari's bookmarks are read
// through `readSafari` (the real file by default) and manifests written with
// `installManifest` (the real installer by default). Runs are stubbed unless
// a test keeps the coordinator's own.
class AppModelTestbed {
public:
    AppModelTestbed();
    // Destroys the model, then lets its posted work end.
    ~AppModelTestbed();

    // A model on the defaults as they now stand; again: a restart of the
    // application (the old one destroyed first).
    AppModel& start();
    // Runs the main thread's work until none is left.
    void settle() { bed.settle(); }

    // The reasons of the sync requests logged so far, in order.
    std::vector<std::string> requests() const;
    // The lines of the "status" log, in order.
    std::vector<std::string> statusLines() const;

    UserDefaults& defaults() { return *bed.defaults; }
    std::filesystem::path supportDirectory() const;
    std::filesystem::path safariFile() const;

    HubTestbed bed;
    FakeExecutor pool;
    RecordingLog statusLog;
    RecordingLog syncLog;
    FakeLoginItem loginItem;
    FakeWakeObserver wake;
    FakeLaunchObserver launches;
    RecordingWindows windows;
    std::optional<std::filesystem::path> hostProgram;
    std::function<SafariBookmarks()> readSafari;
    AppModel::ManifestInstaller installManifest;
    bool stubRuns = true;
    int terminations = 0;
    // The limit of each wait for the workers; each runs all the work left
    // (the main thread's included) and gives `drained`.
    std::vector<std::chrono::milliseconds> drains;
    bool drained = true;
    std::vector<std::filesystem::path> foldersShown;
    // What start-up did, in order: "updater", "notifier", "hub server", "safari read",
    // "manifest <folder>"; read through the factories and functions above.
    std::vector<std::string> trace;
    RecordingNotifier* notifier = nullptr;  // owned by the model
    FakeUpdater* updater = nullptr;         // owned by the model
    std::unique_ptr<AppModel> model;

private:
    QCoro::Task<> stubRun();
};

}  // namespace quendral::testing
