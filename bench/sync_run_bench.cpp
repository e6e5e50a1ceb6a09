// One whole sync run through the runner against the fake browser: a first
// sync of a balanced reference into empty roots, beside planning the same
// trees and the two kinds of file a run writes (the backup once, the state
// before and after every batch).

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>

#include "bench/balanced_tree.h"
#include "core/running/sync_runner.h"
#include "tests/support/common/temporary_folder.h"
#include "tests/support/fake_browser.h"
#include "tests/support/fake_profile_client.h"

namespace quendral {
namespace {

using testing::FakeBrowser;
using testing::FakeProfileClient;
using testing::TemporaryFolder;

constexpr const char* profileID = "Profile 1";
const Date now = dates::fromMilliseconds(1.75e12);

const SafariBookmarks& reference(int count) {
    static std::map<int, std::unique_ptr<SafariBookmarks>> made;
    std::unique_ptr<SafariBookmarks>& entry = made[count];
    if (!entry) entry = std::make_unique<SafariBookmarks>(bench::balancedReference(count));
    return *entry;
}

SyncRunner runnerIn(const TemporaryFolder& folder) {
    return SyncRunner{.stateStore = SyncStateStore(folder / "state.json"), .backupStore = BackupStore(folder / "backups")};
}

// The user's yes to the first sync of the empty profile.
SyncConsent firstSyncConsent() {
    SyncConsent consent;
    consent.start = TargetFolders{"1", "2", false};
    return consent;
}

// Everything one run does: the tree, the canonical addresses, the plan, the
// backup, every batch with its two saves, the fresh tree and the final save.
void run(benchmark::State& state) {
    const SafariBookmarks& safari = reference(static_cast<int>(state.range(0)));
    std::optional<SyncResult> result;
    std::size_t requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<TemporaryFolder>();
        auto browser = std::make_unique<FakeBrowser>(bench::emptyProfile());
        auto client = std::make_unique<FakeProfileClient>(*browser);
        SyncRunner runner = runnerIn(*folder);
        state.ResumeTiming();
        result = runner.run(profileID, safari, SyncReference::safari(), *client, firstSyncConsent(), false, now);
        state.PauseTiming();
        requests = client->requests(FakeProfileClient::Kind::apply).size();
        folder.reset();
        state.ResumeTiming();
    }
    if (const auto* applied = result->outcome.as<SyncOutcome::Applied>()) {
        state.counters["added"] = applied->summary.added;
    }
    state.counters["applyRequests"] = static_cast<double>(requests);
}

// The planner on the same trees, as the run calls it.
void plan(benchmark::State& state) {
    const SafariBookmarks& safari = reference(static_cast<int>(state.range(0)));
    ChromeBookmarks empty = bench::emptyProfile();
    PlanOptions options;
    options.adoption = AdoptionPolicy::full;
    options.canonicalURL = [](const std::string& url) { return std::optional<std::string>(url); };
    SafariToChromePlanner planner;
    for (auto _ : state) benchmark::DoNotOptimize(planner.plan(safari, empty, {}, options));
}

// The files: one backup of the target (empty) with the reference beside it,
// and one save of the state as the run leaves it (a link per item).
void backup(benchmark::State& state) {
    const SafariBookmarks& safari = reference(static_cast<int>(state.range(0)));
    TemporaryFolder folder;
    BackupStore store(folder / "backups");
    ChromeBookmarks empty = bench::emptyProfile();
    double millisecond = 0;
    for (auto _ : state) {
        store.save(empty, safari, profileID, dates::fromMilliseconds(1.75e12 + ++millisecond), BackupRetention::standard(),
                   DayCalendar("UTC"));
    }
}

void saveState(benchmark::State& state) {
    const SafariBookmarks& safari = reference(static_cast<int>(state.range(0)));
    TemporaryFolder folder;
    FakeBrowser browser(bench::emptyProfile());
    FakeProfileClient client(browser);
    SyncRunner runner = runnerIn(folder);
    runner.run(profileID, safari, SyncReference::safari(), client, firstSyncConsent(), false, now);
    SyncState synced = runner.stateStore.load();
    state.counters["links"] = static_cast<double>(synced.profiles.at(profileID).links.size());
    for (auto _ : state) runner.stateStore.save(synced);
}

const bool registered = [] {
    benchmark::RegisterBenchmark("Smoke", run)->Arg(1000)->Unit(benchmark::kMillisecond);
    for (int count : {10000, 100000}) {
        std::string n = count == 10000 ? "10k" : "100k";
        benchmark::RegisterBenchmark(("Run/FirstSync_" + n).c_str(), run)->Arg(count)->Unit(benchmark::kMillisecond)->Iterations(1);
        benchmark::RegisterBenchmark(("Plan/FirstSync_" + n).c_str(), plan)->Arg(count)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Backup/FirstSync_" + n).c_str(), backup)->Arg(count)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("SaveState/FirstSync_" + n).c_str(), saveState)->Arg(count)->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
}  // namespace quendral
