// What the real application keeps between syncs, and what giving memory back
// costs it. `Quendral` runs offscreen in a home of its own, with Safari's file
// as its reference (realistic bookmarks, written where the application reads
// it) and one target: a stand-in extension in an empty profile, reaching it
// through the real host. The first sync is confirmed in the menu window, as a
// user would; then the reference gains one bookmark, is written again, and
// the application syncs it, as many times as asked. After each sync, once the
// application is idle, its resident size (VmRSS) is read from /proc. Over the
// edits the process's CPU time and minor page faults are counted, and the
// window probe is pinged every 50 ms: each answer comes from the main
// thread's event loop, so its round trip tells how long a click would wait,
// whatever keeps the thread busy (a lock, page faults, copying). After the
// first sync and after the last edit the application is left quiet long
// enough to give memory back, and read again; then one more edit, alone,
// shows what a sync costs once its pages were given back.
//
// The application gives memory back after a minute without a run, so each
// case waits that out twice. QUENDRAL_QUIET_SPELL_MS, inherited by the
// application, shortens the spell for both; each edit follows the end of the
// last run within a few seconds, so a spell of 10 s leaves the edits' figures
// as they are (the count of give-backs logged tells).
//
// Needs the tests' pieces (-DQUENDRAL_TESTS=ON). One case per process
// (--benchmark_filter), in a Release build.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <stop_token>
#include <thread>
#include <vector>

#include "bench/balanced_tree.h"
#include "bench/support/realistic_tree.h"
#include "core/model/bridge.h"
#include "core/model/browser.h"
#include "core/model/safari_bookmarks_reader.h"
#include "core/running/sync_history_store.h"
#include "core/support/atomic_file.h"
#include "platform/user_defaults.h"
#include "tests/support/browser_profile_files.h"
#include "tests/support/common/temporary_folder.h"
#include "tests/support/extension/extension_stand_in.h"
#include "tests/support/window_probe/window_probe.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ExtensionStandIn;
using testing::FakeExtension;
using testing::HostProcess;

constexpr const char* target = "tgt";
constexpr std::string_view releaseLine = "Freed memory given back in ";

// Waits until `done` holds; false after `limit`.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// What /proc/<pid>/stat says of the process so far, all its threads.
struct ProcessStat {
    long minorFaults = 0;
    long cpuTicks = 0;
};

ProcessStat processStat(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The fields after the command's closing parenthesis: minflt is the 8th,
    // utime and stime the 12th and 13th.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    ProcessStat read;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i == 8) read.minorFaults = std::stol(field);
        if (i == 12 || i == 13) read.cpuTicks += std::stol(field);
    }
    return read;
}

// How long the application waits without a run before it gives memory back:
// its own minute unless QUENDRAL_QUIET_SPELL_MS (which it inherits) says less.
std::optional<std::chrono::milliseconds> quietSpellOverride() {
    const char* text = std::getenv("QUENDRAL_QUIET_SPELL_MS");
    if (text == nullptr || *text == '\0') return std::nullopt;
    return std::chrono::milliseconds(std::stoll(text));
}

long cpuTicks(pid_t pid) {
    return processStat(pid).cpuTicks;
}

// The application this build made, or another build's named by
// QUENDRAL_BENCH_APPLICATION, to compare the two on the same series; its
// host is the one beside it.
fs::path application() {
    const char* other = std::getenv("QUENDRAL_BENCH_APPLICATION");
    return other != nullptr && *other != '\0' ? fs::path(other) : fs::path(QUENDRAL_APPLICATION);
}

// Idle: under 20 ms of CPU in a whole second.
bool waitForIdle(pid_t pid) {
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    return eventually(
        [&] {
            long before = cpuTicks(pid);
            std::this_thread::sleep_for(1s);
            return (cpuTicks(pid) - before) * 1000 <= 20 * ticksPerSecond;
        },
        5min);
}

// Pings the application's event loop through the window probe every 50 ms
// while it lives, and keeps each round trip's length in ms.
class Pinger {
public:
    explicit Pinger(const testing::WindowProbe& probe)
        : thread_([this, &probe](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  auto start = std::chrono::steady_clock::now();
                  bool answered = probe.ping();
                  std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
                  if (answered) times_.push_back(took.count());
                  std::this_thread::sleep_for(50ms);
              }
          }) {}

    // The round trips, shortest first; read once the pinging thread ended.
    std::vector<double> stop() {
        thread_.request_stop();
        thread_.join();
        std::sort(times_.begin(), times_.end());
        return times_;
    }

private:
    std::vector<double> times_;
    std::jthread thread_;
};

double residentMegabytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// The application in a home of its own, with Safari's file as its reference
// and one target whose extension is a stand-in; its menu window is reached
// through the window probe.
class RealApplication {
public:
    explicit RealApplication(const SafariBookmarks& reference) : probe_(folder_ / "probe.sock") {
        environment_ = testing::ownHomeEnvironment(home());
        paths_ = UserPaths::underHome(home());
        paths_.runtime = home() / "run";
        fs::create_directories(paths_.runtime);

        UserDefaults defaults(UserDefaults::standardFile(paths_));
        defaults.setBoolean("setupDone", true);
        defaults.setString("syncReference", "safari");
        defaults.setStringList("syncTargets", {target});
        writeReference(reference);
        // The target's profile as its browser keeps it, so that it is named at once.
        fs::path chromium = *Browser::withID("chromium")->dataDirectory(Browser::DataRoot::of(paths_));
        testing::writeProfileFiles(chromium, "Default", "Work", bench::emptyProfile());

        HostProcess::Options options;
        options.host = application();
        options.arguments = {};
        options.environment = environment_;
        for (const auto& [name, value] : probe_.environment()) options.environment[name] = value;
        options.outputFile = log();
        app_ = std::make_unique<HostProcess>(options);
    }

    ~RealApplication() {
        standIn_.reset();
        app_->sendSignal(SIGTERM);
        if (!app_->waitForExit(30s)) app_->kill();
    }

    pid_t pid() const { return app_->pid(); }
    const testing::WindowProbe& probe() const { return probe_; }

    // Safari writes its file whole; the application sees the change.
    void writeReference(const SafariBookmarks& reference) const {
        fs::path file = SafariBookmarksReader::defaultURL(paths_);
        files::createDirectories(file.parent_path());
        files::writeAtomically(file, bench::safariPlist(reference));
    }

    void connectTarget() {
        // A host that finds no instance yet starts one of its own, without
        // the probe; the one started here then steps aside.
        eventually([&] { return output().find("Native host:") != std::string::npos; }, 1min);
        FakeExtension::Settings settings;
        settings.profile = target;
        HostProcess::Options host;
        host.host = application().parent_path() / Bridge::hostExecutableName;
        host.environment = environment_;
        standIn_ = std::make_unique<ExtensionStandIn>(host, FakeExtension(settings, bench::emptyProfile()),
                                                      ExtensionStandIn::Switches{});
        standIn_->start();
    }

    // The first sync waits for the user: confirmed in the menu window once
    // the application has settled (a click while a rerun replaces the offer
    // may be lost, so it is made again until the application takes it).
    bool confirmFirstSync() const {
        return eventually(
            [&] {
                return waitForIdle(pid()) && probe_.click("confirmButton") &&
                       output().find("Sync requested: confirmed by the user") != std::string::npos;
            },
            5min);
    }

    std::size_t appliedSyncs() const {
        std::size_t applied = 0;
        for (const SyncHistoryEntry& entry :
             SyncHistoryStore(Bridge::supportDirectory(paths_) / "history.json", 500).load()) {
            if (entry.profile == target && entry.kind == SyncHistoryEntry::Kind::applied) ++applied;
        }
        return applied;
    }

    // How long each giving back of freed memory took, in ms, in order.
    std::vector<double> releaseTimes() const {
        std::vector<double> times;
        std::ifstream lines(log());
        for (std::string line; std::getline(lines, line);) {
            std::size_t at = line.find(releaseLine);
            if (at != std::string::npos) times.push_back(std::stod(line.substr(at + releaseLine.size())));
        }
        return times;
    }

    std::string output() const {
        std::ifstream file(log());
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

private:
    fs::path home() const { return folder_.path(); }
    fs::path log() const { return home() / "quendral.log"; }

    testing::TemporaryFolder folder_;
    testing::WindowProbe probe_;
    std::map<std::string, std::string> environment_;
    UserPaths paths_;
    std::unique_ptr<HostProcess> app_;
    std::unique_ptr<ExtensionStandIn> standIn_;
};

void fail(benchmark::State& state, const RealApplication& app, const std::string& what) {
    std::fprintf(stderr, "%s\n--- the application's output ---\n%s\n", what.c_str(), app.output().c_str());
    state.SkipWithError(what.c_str());
}

// Leaves the application without a run for longer than its quiet spell, then
// until it is idle: whatever it gives back when quiet has been given back. A
// build that gives back after each run, or never, is left as long.
bool leaveQuiet(pid_t pid) {
    std::this_thread::sleep_for(quietSpellOverride().value_or(60s) + 5s);
    return waitForIdle(pid);
}

void IdleAfterSyncs(benchmark::State& state) {
    const int edits = static_cast<int>(state.range(1));
    SafariBookmarks reference = bench::RealisticTree::generate(static_cast<int>(state.range(0))).reference;
    const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
    for (auto _ : state) {
        RealApplication app(reference);
        app.connectTarget();
        if (!app.confirmFirstSync()) return fail(state, app, "the first sync was never offered");
        auto synced = [&](std::size_t count) {
            return eventually([&] { return app.appliedSyncs() >= count; }, 10min) && waitForIdle(app.pid());
        };
        int edited = 0;
        auto edit = [&] {
            std::string n = std::to_string(edited++);
            reference.rootItems.push_back(
                BookmarkNode::bookmark("added-" + n, "Added " + n, "https://added.example/" + n));
            app.writeReference(reference);
        };
        if (!synced(1)) return fail(state, app, "the first sync did not end");
        const double first = residentMegabytes(app.pid());
        std::fprintf(stderr, "after the first sync: %.1f MB\n", first);
        if (!leaveQuiet(app.pid())) return fail(state, app, "the application never went quiet");
        const double firstQuiet = residentMegabytes(app.pid());
        std::fprintf(stderr, "after the first sync and a quiet spell: %.1f MB\n", firstQuiet);
        const ProcessStat beforeEdits = processStat(app.pid());
        double firstEdit = 0;
        double most = firstQuiet;
        double last = firstQuiet;
        Pinger pinger(app.probe());
        for (int i = 0; i < edits; ++i) {
            edit();
            if (!synced(static_cast<std::size_t>(i) + 2)) {
                return fail(state, app, "edit " + std::to_string(i + 1) + " was not synced");
            }
            last = residentMegabytes(app.pid());
            if (i == 0) firstEdit = last;
            most = std::max(most, last);
            std::fprintf(stderr, "after edit %d: %.1f MB\n", i + 1, last);
        }
        const ProcessStat afterEdits = processStat(app.pid());
        std::vector<double> pings = pinger.stop();
        if (!leaveQuiet(app.pid())) return fail(state, app, "the application never went quiet after the edits");
        const double lastQuiet = residentMegabytes(app.pid());
        std::fprintf(stderr, "after the last edit and a quiet spell: %.1f MB\n", lastQuiet);

        // One edit alone, its pages given back before it (where the build
        // gives back): what a change made after a quiet while costs.
        const ProcessStat beforeAlone = processStat(app.pid());
        auto aloneStart = std::chrono::steady_clock::now();
        edit();
        if (!eventually([&] { return app.appliedSyncs() >= static_cast<std::size_t>(edits) + 2; }, 10min)) {
            return fail(state, app, "the edit after the quiet spell was not synced");
        }
        std::chrono::duration<double> aloneTook = std::chrono::steady_clock::now() - aloneStart;
        if (!waitForIdle(app.pid())) return fail(state, app, "the application never went idle");
        const ProcessStat afterAlone = processStat(app.pid());

        // CPU time, all threads: up to the end of the first sync and its
        // quiet spell (start-up included), then the edits' together (each
        // edit's sync, and whatever the application did while idle).
        state.counters["first_sync_cpu_s"] = static_cast<double>(beforeEdits.cpuTicks) / ticksPerSecond;
        state.counters["edits_cpu_s"] = static_cast<double>(afterEdits.cpuTicks - beforeEdits.cpuTicks) / ticksPerSecond;
        state.counters["edits_minor_faults"] = static_cast<double>(afterEdits.minorFaults - beforeEdits.minorFaults);
        state.counters["first_MB"] = first;
        state.counters["first_quiet_MB"] = firstQuiet;
        state.counters["edit1_MB"] = firstEdit;
        state.counters["last_MB"] = last;
        state.counters["most_MB"] = most;
        state.counters["last_quiet_MB"] = lastQuiet;
        state.counters["quiet_last_per_first"] = lastQuiet / firstQuiet;
        state.counters["within_1.2x"] = lastQuiet <= 1.2 * firstQuiet ? 1 : 0;
        state.counters["alone_cpu_s"] = static_cast<double>(afterAlone.cpuTicks - beforeAlone.cpuTicks) / ticksPerSecond;
        state.counters["alone_minor_faults"] = static_cast<double>(afterAlone.minorFaults - beforeAlone.minorFaults);
        state.counters["alone_synced_s"] = aloneTook.count();
        std::vector<double> times = app.releaseTimes();
        std::sort(times.begin(), times.end());
        // This build's application gives memory back when quiet and says so;
        // a build that gives nothing back says nothing of it, which is a
        // fault here, unless that other build was named to compare against.
        if (times.empty() && application() == fs::path(QUENDRAL_APPLICATION)) {
            return fail(state, app, "the application never gave freed memory back");
        }
        state.counters["releases"] = static_cast<double>(times.size());
        if (!times.empty()) {
            state.counters["release_median_ms"] = times[times.size() / 2];
            state.counters["release_max_ms"] = times.back();
        }
        if (pings.empty()) return fail(state, app, "the window probe never answered");
        state.counters["pings"] = static_cast<double>(pings.size());
        state.counters["ping_median_ms"] = pings[pings.size() / 2];
        state.counters["ping_p99_ms"] = pings[pings.size() * 99 / 100];
        state.counters["ping_max_ms"] = pings.back();
        state.counters["pings_over_250ms"] =
            static_cast<double>(std::count_if(pings.begin(), pings.end(), [](double ms) { return ms > 250; }));
    }
}

BENCHMARK(IdleAfterSyncs)->Args({20'000, 50})->Args({20'000, 20})->Args({1'000, 3})->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace quendral
