// What the application keeps after its syncs: a reference of 20,000
// bookmarks synced once into an empty profile, then 50 times more with one
// new bookmark each time. Every run goes to the shared worker pool as the
// application sends it there (the reference read, then the sync, whose
// requests are answered on the main thread), and the resident memory is
// measured with the pool idle, as between syncs. "GivingBack" is a pool that
// gives the memory back after each work ends, as the application's pool once
// did; "Keeping" one that leaves what its work freed to the allocator. The
// application now gives it back once after each run instead, which
// process_memory_bench measures on the real process. Run each case in a
// process of its own (--benchmark_filter), since the allocator remembers.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/balanced_tree.h"
#include "bench/support/realistic_tree.h"
#include "core/bridge/extension_message.h"
#include "core/model/safari_bookmarks_reader.h"
#include "core/running/sync_runner.h"
#include "platform/allocator.h"
#include "platform/main_thread_executor.h"
#include "platform/worker_pool_executor.h"
#include "tests/support/common/temporary_folder.h"
#include "tests/support/common/resident_memory.h"
#include "tests/support/fake_browser.h"
#include "tests/support/fake_profile_client.h"

namespace quendral {
namespace {

using testing::FakeBrowser;
using testing::FakeProfileClient;
using testing::residentMegabytes;
using testing::TemporaryFolder;

constexpr const char* profileID = "Profile 1";

// The application's client sends each request through the hub on the main
// thread, which reads the extension's reply there; the worker waits for it.
class OnMainClient final : public ChromeProfileClient {
public:
    OnMainClient(FakeBrowser& browser, Executor& main) : client_(browser), main_(main) {}

    ChromeBookmarks getTree() override {
        return onMain([this] {
            std::string reply = bench::treeReply(client_.getTree(), "tree-1");
            return std::move(*ExtensionMessage::read(reply).tree);
        });
    }
    std::map<std::string, std::optional<std::string>> canonicalize(const std::vector<std::string>& urls) override {
        return onMain([&] { return client_.canonicalize(urls); });
    }
    ApplyResult apply(const std::vector<ChromeOperation>& operations, const std::map<std::string, std::string>& refs,
                      const std::string& id) override {
        return onMain([&] { return client_.apply(operations, refs, id); });
    }
    std::optional<ApplyResult> getApplyResult(const std::string& id) override {
        return onMain([&] { return client_.getApplyResult(id); });
    }

private:
    template <typename Work>
    std::invoke_result_t<Work> onMain(Work work) {
        std::packaged_task<std::invoke_result_t<Work>()> task(std::move(work));
        auto result = task.get_future();
        main_.post([&task] { task(); });
        return result.get();
    }

    FakeProfileClient client_;
    Executor& main_;
};

// Runs `work` on the pool and waits until the pool is idle again.
template <typename Work>
std::invoke_result_t<Work> onPool(WorkerPoolExecutor& pool, Work work) {
    std::packaged_task<std::invoke_result_t<Work>()> task(std::move(work));
    auto result = task.get_future();
    pool.post([&task] { task(); });
    WorkerPoolExecutor::drain(std::chrono::minutes(10));
    return result.get();
}

void idleAfterSyncs(benchmark::State& state, const std::function<void()>& afterWork) {
    const int syncs = static_cast<int>(state.range(1));
    SafariBookmarks reference = bench::RealisticTree::generate(static_cast<int>(state.range(0))).reference;
    WorkerPoolExecutor pool(afterWork);
    MainThreadExecutor main;
    // Syncs come minutes apart, long after the pool's idle threads ended:
    // here they end at once.
    QThreadPool::globalInstance()->setExpiryTimeout(0);
    TemporaryFolder folder;
    FakeBrowser browser(bench::emptyProfile());
    SyncRunner runner{.stateStore = SyncStateStore(folder / "state.json"),
                      .backupStore = BackupStore(folder / "backups")};
    SyncConsent consent;
    consent.start = TargetFolders{"1", "2", false};
    Date now = dates::fromMilliseconds(1.75e12);

    // Safari's file is written by Safari, not here; its bytes stand ready.
    // The reference read stays until the next read replaces it, as the
    // application keeps it for its windows.
    std::optional<SafariBookmarks> read;
    auto sync = [&](const std::string& plist) {
        read = onPool(pool, [&plist] { return SafariBookmarksReader::parse(plist); });
        onPool(pool, [&] {
            OnMainClient client(browser, main);  // a new connection each run, as in the application
            runner.run(profileID, *read, SyncReference::safari(), client, consent, false, now);
        });
        consent = SyncConsent::none;
        now += std::chrono::minutes(1);
    };
    const double start = residentMegabytes();
    double first = 0;
    double last = 0;
    double most = 0;
    for (auto _ : state) {
        sync(bench::safariPlist(reference));
        first = most = residentMegabytes();
        for (int i = 0; i < syncs; ++i) {
            std::string n = std::to_string(i);
            reference.rootItems.push_back(BookmarkNode::bookmark("added-" + n, "Added " + n, "https://added.example/" + n));
            sync(bench::safariPlist(reference));
            last = residentMegabytes();
            most = std::max(most, last);
        }
    }
    // What the allocator still held for nobody.
    Allocator::releaseFreeMemory();
    state.counters["trimmed_MB"] = residentMegabytes();
    state.counters["start_MB"] = start;
    state.counters["first_MB"] = first;
    state.counters["last_MB"] = last;
    state.counters["most_MB"] = most;
    state.counters["last_per_first"] = last / first;
}

void GivingBack(benchmark::State& state) { idleAfterSyncs(state, Allocator::releaseFreeMemory); }
void Keeping(benchmark::State& state) { idleAfterSyncs(state, nullptr); }

BENCHMARK(GivingBack)->Args({20'000, 50})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(Keeping)->Args({20'000, 50})->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace quendral

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
