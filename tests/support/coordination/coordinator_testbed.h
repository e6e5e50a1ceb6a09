#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <qcoro/qcorotask.h>

#include "app/coordination/sync_coordinator.h"
#include "tests/support/coordination/scripted_runner.h"
#include "tests/support/hub/hub_testbed.h"
#include "tests/support/platform/fake_executor.h"
#include "tests/support/platform/recording_log.h"

namespace quendral::testing {

// A coordinator on the hub's fakes: main thread, worker pool, clocks, user
// defaults and support folder in a temporary folder, and its own "sync" log.
// Runs are stubbed unless a test keeps the coordinator's own: each records the
// consents it took and lasts `runLength` on the continuous clock. The
// coordinator's runners are the scripted `runner`.
class CoordinatorTestbed {
public:
    CoordinatorTestbed();
    // Destroys the coordinator, then lets its tasks end.
    ~CoordinatorTestbed();

    // A coordinator on the defaults as they now stand; again: a restart of
    // the application (the old one destroyed first).
    SyncCoordinator& start();
    // Runs the main thread's work until none is left; the pool's waits.
    void settle() { bed.settle(); }
    // Runs the main thread's and the pool's work until neither has any left.
    void settleAll();
    // Answers the tree requests not answered yet: each with the next of
    // `treeReplies`, else with `tree`. Whether there were any.
    bool answerTrees();
    // Settles everything, answering tree requests, until nothing is left.
    void finish();

    // The reasons of the requests logged so far, in order.
    std::vector<std::string> requests() const;
    // The log lines other than requests, in order.
    std::vector<std::string> otherLines() const;

    // The settings as stored.
    UserDefaults& defaults() { return *bed.defaults; }
    // Where the coordinator keeps its files (history.json, state.json, backups).
    std::filesystem::path supportDirectory() const { return bed.folder / "support"; }

    HubTestbed bed;
    FakeExecutor pool;
    RecordingLog log;
    std::string computerName = "Office";
    bool stubRuns = true;
    Clock::Duration runLength = Clock::Duration::zero();
    // What the coordinator calls to give freed memory back: nothing unless set.
    std::function<bool()> releaseMemory = [] { return true; };
    std::vector<SyncCoordinator::Consents> runs;  // the consents of each stubbed run, in order
    ScriptedRunner runner;
    // The extensions' answer to a tree request: a bookmarks bar with one
    // bookmark and an empty Other bookmarks folder.
    nlohmann::json tree;
    std::deque<nlohmann::json> treeReplies;  // whole replies, their id added
    std::set<std::string> answeredTrees;     // request ids
    std::unique_ptr<SyncCoordinator> coordinator;

private:
    QCoro::Task<> stubRun(SyncCoordinator::Consents consents);
};

}  // namespace quendral::testing
