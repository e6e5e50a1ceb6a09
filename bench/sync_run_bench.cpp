// One whole sync run through the runner against the fake browser: a first
// sync of a balanced reference into empty roots, beside planning the same
// trees and the two kinds of file a run writes (the backup once, the state
// during and at the end of the writes); and the first sync of a realistic
// reference with what it costs beside its floor.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <sys/resource.h>

#include "bench/balanced_tree.h"
#include "bench/support/realistic_tree.h"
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

// A fresh support folder and an empty profile behind its client, for one run.
struct EmptyProfileBed {
    std::unique_ptr<TemporaryFolder> folder = std::make_unique<TemporaryFolder>();
    std::unique_ptr<FakeBrowser> browser = std::make_unique<FakeBrowser>(bench::emptyProfile());
    std::unique_ptr<FakeProfileClient> client = std::make_unique<FakeProfileClient>(*browser);
};

// The user's yes to the first sync of the empty profile.
SyncConsent firstSyncConsent() {
    SyncConsent consent;
    consent.start = TargetFolders{"1", "2", false};
    return consent;
}

// Everything one run does: the tree, the canonical addresses, the plan, the
// backup, every batch with its record and its reply saved, the fresh tree
// and the final save.
void run(benchmark::State& state) {
    const SafariBookmarks& safari = reference(static_cast<int>(state.range(0)));
    std::optional<SyncResult> result;
    std::size_t requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EmptyProfileBed bed;
        SyncRunner runner = runnerIn(*bed.folder);
        state.ResumeTiming();
        result = runner.run(profileID, safari, SyncReference::safari(), *bed.client, firstSyncConsent(), false, now);
        state.PauseTiming();
        requests = bed.client->requests(FakeProfileClient::Kind::apply).size();
        bed.folder.reset();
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

// Bytes this process has handed to write calls so far (the kernel's count).
double bytesWrittenSoFar() {
    std::ifstream io("/proc/self/io");
    std::string name;
    double value = 0;
    while (io >> name >> value) {
        if (name == "wchar:") return value;
    }
    return 0;
}

// The process's CPU time (user and system) and minor page faults so far.
struct Usage {
    double cpuSeconds = 0;
    double pageFaults = 0;
};

Usage usageSoFar() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), static_cast<double>(usage.ru_minflt)};
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Every node of a reference: bar, menu, loose items.
template <typename Visit>
void eachNode(SafariBookmarks& safari, Visit visit) {
    std::vector<BookmarkNode*> pending{&safari.favoritesBar};
    if (safari.bookmarksMenu) pending.push_back(&*safari.bookmarksMenu);
    for (BookmarkNode& item : safari.rootItems) pending.push_back(&item);
    while (!pending.empty()) {
        BookmarkNode* node = pending.back();
        pending.pop_back();
        visit(*node);
        for (BookmarkNode& child : node->children) pending.push_back(&child);
    }
}

// The realistic tree (its nesting, scripts and shared URLs) with the text
// lengths of real bookmarks: titles of 40 to 60 bytes (a page's title, then
// its site's), URLs of 60 to 100 (an article's path and a tracking query).
SafariBookmarks withRealLengths(SafariBookmarks safari) {
    static const char* const words[] = {"Daily", "News", "Guide", "Review", "Official", "Journal", "Notes", "Weekly"};
    std::size_t count = 0;
    eachNode(safari, [&](BookmarkNode& node) {
        if (!node.url) return;
        std::size_t n = count++;
        std::size_t titleLength = 40 + n % 21;
        std::size_t urlLength = 60 + n % 41;
        // Only what is appended is cut, so a title never ends inside a character.
        if (node.title.size() < titleLength) {
            node.title += " |";
            for (std::size_t word = n; node.title.size() < titleLength; ++word) node.title += std::string(" ") + words[word % 8];
            node.title.resize(titleLength);
        }
        if (node.url->size() < urlLength) {
            *node.url += node.url->find('?') == std::string::npos ? "?" : "&";
            *node.url += "utm_source=bookmarks&utm_medium=saved&article=" + std::to_string(n * 7919) + "-from-the-archive";
            node.url->resize(urlLength);
        }
    });
    return safari;
}

const SafariBookmarks& realisticReference(int count) {
    static std::map<int, std::unique_ptr<SafariBookmarks>> made;
    std::unique_ptr<SafariBookmarks>& entry = made[count];
    if (!entry) entry = std::make_unique<SafariBookmarks>(withRealLengths(bench::RealisticTree::generate(count).reference));
    return *entry;
}

// The first sync of a realistic reference (real text lengths) into empty roots, with its apply
// phase, beside its floor measured in the same iteration: the plan, the time
// the fake browser spends applying, and one whole save of the final state.
// Bytes written: everything the run hands to write calls (state, journal,
// backup); the journal's largest size is what the batches' records weigh.
void firstSyncWithApply(benchmark::State& state) {
    const SafariBookmarks& safari = realisticReference(static_cast<int>(state.range(0)));
    double runSeconds = 0, planSeconds = 0, applySeconds = 0, saveSeconds = 0, written = 0, stateBytes = 0;
    double otherRequestSeconds = 0, savesSeconds = 0, journalBytes = 0, runCPUSeconds = 0, runPageFaults = 0;
    std::size_t requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EmptyProfileBed bed;
        FakeProfileClient* client = bed.client.get();
        // Where the run's time goes: the fake browser's requests, the saves.
        std::chrono::steady_clock::time_point requestStart, saveStart;
        applySeconds = otherRequestSeconds = savesSeconds = journalBytes = 0;
        client->beforeRequest = [&](const FakeProfileClient::Request&) { requestStart = std::chrono::steady_clock::now(); };
        client->afterRequest = [&](const FakeProfileClient::Request& request) {
            (request.kind == FakeProfileClient::Kind::apply ? applySeconds : otherRequestSeconds) += secondsSince(requestStart);
        };
        SyncRunner runner = runnerIn(*bed.folder);
        runner.stateStore.beforeSave = [&](const SyncState&) { saveStart = std::chrono::steady_clock::now(); };
        runner.stateStore.afterSave = [&](const SyncState&) {
            savesSeconds += secondsSince(saveStart);
            std::error_code none;
            auto journal = std::filesystem::file_size(runner.stateStore.journal().url, none);
            if (!none) journalBytes = std::max(journalBytes, static_cast<double>(journal));
        };
        double writtenBefore = bytesWrittenSoFar();
        Usage before = usageSoFar();
        auto start = std::chrono::steady_clock::now();
        state.ResumeTiming();
        runner.run(profileID, safari, SyncReference::safari(), *client, firstSyncConsent(), false, now);
        state.PauseTiming();
        runSeconds = secondsSince(start);
        Usage after = usageSoFar();
        runCPUSeconds = after.cpuSeconds - before.cpuSeconds;
        runPageFaults = after.pageFaults - before.pageFaults;
        written = bytesWrittenSoFar() - writtenBefore;
        requests = client->requests(FakeProfileClient::Kind::apply).size();
        stateBytes = static_cast<double>(std::filesystem::file_size(runner.stateStore.url));

        runner.stateStore.beforeSave = nullptr;
        runner.stateStore.afterSave = nullptr;
        SyncState synced = runner.stateStore.load();
        start = std::chrono::steady_clock::now();
        runner.stateStore.save(synced);
        saveSeconds = secondsSince(start);

        PlanOptions options;
        options.adoption = AdoptionPolicy::full;
        options.canonicalURL = [&](const std::string& url) { return bed.browser->canonical(url); };
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(SafariToChromePlanner().plan(safari, bench::emptyProfile(), {}, options));
        planSeconds = secondsSince(start);
        bed.folder.reset();
        state.ResumeTiming();
    }
    double floor = planSeconds + applySeconds + saveSeconds;
    state.counters["runSeconds"] = runSeconds;
    state.counters["floorSeconds"] = floor;
    state.counters["runPerFloor"] = runSeconds / floor;
    state.counters["runCPUSeconds"] = runCPUSeconds;
    state.counters["runPageFaults"] = runPageFaults;
    state.counters["planSeconds"] = planSeconds;
    state.counters["appliesSeconds"] = applySeconds;
    state.counters["saveSeconds"] = saveSeconds;
    state.counters["writtenMB"] = written / 1e6;
    state.counters["stateMB"] = stateBytes / 1e6;
    state.counters["writtenPerState"] = written / stateBytes;
    state.counters["journalMB"] = journalBytes / 1e6;
    state.counters["inSavesSeconds"] = savesSeconds;
    state.counters["inOtherRequestsSeconds"] = otherRequestSeconds;
    state.counters["applyRequests"] = static_cast<double>(requests);
}

// What the texts of those trees weigh: the average title and URL of a bookmark.
void realisticTexts(benchmark::State& state) {
    SafariBookmarks safari = realisticReference(static_cast<int>(state.range(0)));
    double titles = 0, urls = 0, count = 0;
    for (auto _ : state) {
        titles = urls = count = 0;
        eachNode(safari, [&](const BookmarkNode& node) {
            if (!node.url) return;
            titles += static_cast<double>(node.title.size());
            urls += static_cast<double>(node.url->size());
            ++count;
        });
    }
    state.counters["bookmarks"] = count;
    state.counters["titleBytes"] = titles / count;
    state.counters["urlBytes"] = urls / count;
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
    benchmark::RegisterBenchmark("Realistic/Texts_10k", realisticTexts)->Arg(10000)->Iterations(1);
    for (int count : {10000, 25000, 50000, 100000}) {
        std::string n = std::to_string(count / 1000) + "k";
        benchmark::RegisterBenchmark(("Run/FirstSyncApply_" + n).c_str(), firstSyncWithApply)
            ->Arg(count)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    return true;
}();

}  // namespace
}  // namespace quendral
