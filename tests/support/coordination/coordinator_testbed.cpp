/*
 * Builds a SyncCoordinator on a hub testbed's fakes, a fake worker pool and a recording log, then
 * drives its work until nothing is left. start() can be called again to act out a restart.
 * settleAll pumps the main queue and the pool, and finish also answers getTree requests seen on
 * the fake server until no new ones appear. requests and otherLines split the log on the "Sync
 * requested: " prefix.
 */
#include "tests/support/coordination/coordinator_testbed.h"

#include "app/coordination/awaitables.h"

namespace quendral::testing {
namespace {

constexpr std::string_view requestPrefix = "Sync requested: ";

}  // namespace

CoordinatorTestbed::CoordinatorTestbed() {
    bed.start();
    // Each root's folder type also serves as its title: root "1" is the bookmarks bar holding
    // bookmark "5", and root "2" is the empty other folder.
    auto root = [](std::string id, std::string type, nlohmann::json children) {
        return nlohmann::json{{"id", id}, {"title", type}, {"folderType", type}, {"children", children}};
    };
    tree = {{"roots",
             {root("1", "bookmarks-bar", {{{"id", "5"}, {"title", "News"}, {"url", "https://news.example/"}}}),
              root("2", "other", nlohmann::json::array())}}};
}

CoordinatorTestbed::~CoordinatorTestbed() {
    // The coordinator goes first, so its queued tasks find it gone when they run; the other
    // members are destroyed after this body.
    coordinator.reset();
    // A runner's call still queued ends, and so does the step that awaits it.
    settleAll();
}

SyncCoordinator& CoordinatorTestbed::start() {
    if (coordinator) {
        // The old coordinator is destroyed and its work drained before the new one reads the
        // defaults, so none of its tasks runs alongside the new one.
        coordinator.reset();
        settleAll();
    }
    coordinator = std::make_unique<SyncCoordinator>(SyncCoordinator::Services{
        .hub = *bed.hub,
        .main = bed.main,
        .pool = pool,
        .clock = bed.clock,
        .defaults = *bed.defaults,
        .log = log,
        .supportDirectory = supportDirectory(),
        .computerName = [this] { return computerName; },
        .releaseMemory = [this] { return releaseMemory(); },
    });
    coordinator->runnerOperations = runner.factory();
    // The stub replaces the run body before any run can start; with stubRuns false the
    // coordinator's own body and the scripted runner are used.
    if (stubRuns) {
        coordinator->runBody = [this](SyncCoordinator::Consents consents) { return stubRun(std::move(consents)); };
    }
    return *coordinator;
}

QCoro::Task<> CoordinatorTestbed::stubRun(SyncCoordinator::Consents consents) {
    runs.push_back(std::move(consents));
    // Under the run's own handle, so that a coordinator destroyed meanwhile ends it.
    TaskHandle handle = coordinator->running().value_or(TaskHandle());
    async::Sleep sleep(bed.clock, bed.main, ClockKind::continuous, runLength, handle);
    co_await sleep;
}

void CoordinatorTestbed::settleAll() {
    // Each side's work can queue work on the other, so the loop stops only after a pass runs
    // nothing on either: 2 on main and 1 on the pool means another pass, while 0 and 0 ends it.
    while (bed.main.runAll() + pool.runAll() > 0) {
    }
}

bool CoordinatorTestbed::answerTrees() {
    bool answered = false;
    for (const FakeHubServer::Sent& asked : bed.server->sentOfType("getTree")) {
        std::string id = asked.message["id"];
        // sentOfType returns every request sent so far, so this set keeps each id from being
        // answered twice across calls.
        if (!answeredTrees.insert(id).second) continue;
        nlohmann::json reply = {{"type", "tree"}, {"tree", tree}};
        if (!treeReplies.empty()) {
            reply = treeReplies.front();
            treeReplies.pop_front();
        }
        // The request's id always overwrites the reply's, so scripted replies need no id of their
        // own.
        reply["id"] = id;
        bed.receive(asked.connection, reply);
        answered = true;
    }
    return answered;
}

void CoordinatorTestbed::finish() {
    // The loop settles at least once, and again after every answer, because a tree reply can lead
    // to work that sends new requests.
    do {
        settleAll();
    } while (answerTrees());
}

std::vector<std::string> CoordinatorTestbed::requests() const {
    std::vector<std::string> reasons;
    for (const RecordingLog::Line& line : log.lines) {
        // The prefix is cut off: "Sync requested: timer" gives "timer".
        if (line.message.starts_with(requestPrefix)) reasons.push_back(line.message.substr(requestPrefix.size()));
    }
    return reasons;
}

std::vector<std::string> CoordinatorTestbed::otherLines() const {
    std::vector<std::string> lines;
    for (const RecordingLog::Line& line : log.lines) {
        if (!line.message.starts_with(requestPrefix)) lines.push_back(line.message);
    }
    return lines;
}

}  // namespace quendral::testing
