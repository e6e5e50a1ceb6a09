// What the real application keeps between syncs. `Quendral` runs offscreen in
// a home of its own, with Safari's file as its reference (realistic
// bookmarks, written where the application reads it) and one target: a
// stand-in extension in an empty profile, reaching it through the real host.
// The first sync is confirmed in the menu window, as a user would; then the
// reference gains one bookmark, is written again, and the application syncs
// it, as many times as asked. After each sync, once the application is idle,
// its resident size (VmRSS) is read from /proc. The application logs how long
// each giving back of freed memory took; those times are read from its log.
// The main thread's waits for a lock (the futex calls it blocks in, as strace
// times them, from the first sync on) tell whether giving back freezes the
// windows: a thread allocating waits for the allocator's locks there.
//
// Needs the tests' pieces (-DQUENDRAL_TESTS=ON). One case per process
// (--benchmark_filter), in a Release build.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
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

// The process's CPU time so far, all its threads, in clock ticks.
long cpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i == 12) utime = std::stol(field);
        if (i == 13) stime = std::stol(field);
    }
    return utime + stime;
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

// The main thread's futex calls, timed, written to a file by strace while
// it is attached; nothing when strace is missing.
class LockWaits {
public:
    LockWaits(pid_t thread, fs::path file) : file_(std::move(file)) {
        if (!fs::exists("/usr/bin/strace")) return;
        HostProcess::Options options;
        options.host = "/usr/bin/strace";
        options.arguments = {"-T", "-e", "trace=futex", "-o", file_.string(), "-p", std::to_string(thread)};
        options.outputFile = file_.string() + ".output";
        strace_ = std::make_unique<HostProcess>(options);
        eventually([&] { return fs::exists(file_); }, 10s);
    }

    ~LockWaits() { stop(); }

    void stop() {
        if (!strace_) return;
        strace_->sendSignal(SIGINT);
        if (!strace_->waitForExit(10s)) strace_->kill();
        strace_.reset();
    }

    bool measured() const { return fs::exists(file_); }

    // Each wait's length in ms: the futex calls that blocked (a wait, or a
    // lock taken after a wait), longest first.
    std::vector<double> waits() const {
        std::vector<double> found;
        std::ifstream lines(file_);
        for (std::string line; std::getline(lines, line);) {
            if (line.find("FUTEX_WAIT") == std::string::npos && line.find("FUTEX_LOCK_PI") == std::string::npos) {
                continue;
            }
            std::size_t open = line.rfind('<');
            if (open == std::string::npos) continue;
            found.push_back(std::stod(line.substr(open + 1)) * 1000.0);
        }
        std::sort(found.rbegin(), found.rend());
        return found;
    }

private:
    fs::path file_;
    std::unique_ptr<HostProcess> strace_;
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
        options.host = QUENDRAL_APPLICATION;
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
    fs::path lockWaitsFile() const { return home() / "main-thread-futex.txt"; }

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
        host.host = fs::path(QUENDRAL_APPLICATION).parent_path() / Bridge::hostExecutableName;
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

void IdleAfterSyncs(benchmark::State& state) {
    const int edits = static_cast<int>(state.range(1));
    SafariBookmarks reference = bench::RealisticTree::generate(static_cast<int>(state.range(0))).reference;
    for (auto _ : state) {
        RealApplication app(reference);
        app.connectTarget();
        // The application's main thread is the process's first.
        LockWaits lockWaits(app.pid(), app.lockWaitsFile());
        if (!app.confirmFirstSync()) return fail(state, app, "the first sync was never offered");
        auto synced = [&](std::size_t count) {
            return eventually([&] { return app.appliedSyncs() >= count; }, 10min) && waitForIdle(app.pid());
        };
        if (!synced(1)) return fail(state, app, "the first sync did not end");
        const long ticksAfterFirst = cpuTicks(app.pid());
        const double first = residentMegabytes(app.pid());
        double most = first;
        double last = first;
        std::fprintf(stderr, "after the first sync: %.1f MB\n", first);
        for (int i = 0; i < edits; ++i) {
            std::string n = std::to_string(i);
            reference.rootItems.push_back(
                BookmarkNode::bookmark("added-" + n, "Added " + n, "https://added.example/" + n));
            app.writeReference(reference);
            if (!synced(static_cast<std::size_t>(i) + 2)) return fail(state, app, "edit " + n + " was not synced");
            last = residentMegabytes(app.pid());
            most = std::max(most, last);
            std::fprintf(stderr, "after edit %d: %.1f MB\n", i + 1, last);
        }
        const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
        // CPU time, all threads: up to the end of the first sync (start-up
        // included), then the edits' together (each edit's sync, and whatever
        // the application did while idle).
        state.counters["first_sync_cpu_s"] = static_cast<double>(ticksAfterFirst) / ticksPerSecond;
        state.counters["edits_cpu_s"] = static_cast<double>(cpuTicks(app.pid()) - ticksAfterFirst) / ticksPerSecond;
        lockWaits.stop();
        std::vector<double> times = app.releaseTimes();
        std::sort(times.begin(), times.end());
        // A build that gives nothing back says nothing of it: that is a fault here.
        if (times.empty()) return fail(state, app, "the application never gave freed memory back");
        state.counters["first_MB"] = first;
        state.counters["last_MB"] = last;
        state.counters["most_MB"] = most;
        state.counters["last_per_first"] = last / first;
        state.counters["within_1.2x"] = last <= 1.2 * first ? 1 : 0;
        state.counters["releases"] = static_cast<double>(times.size());
        state.counters["release_median_ms"] = times[times.size() / 2];
        state.counters["release_max_ms"] = times.back();
        if (lockWaits.measured()) {
            std::vector<double> waits = lockWaits.waits();
            state.counters["main_waits"] = static_cast<double>(waits.size());
            state.counters["main_longest_wait_ms"] = waits.empty() ? 0.0 : waits.front();
            state.counters["main_waits_over_50ms"] =
                static_cast<double>(std::count_if(waits.begin(), waits.end(), [](double ms) { return ms > 50; }));
        }
    }
}

BENCHMARK(IdleAfterSyncs)->Args({20'000, 50})->Args({1'000, 3})->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace quendral
