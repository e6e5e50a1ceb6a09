// One sync on realistic trees: reading Safari's file and the extension's tree
// reply, planning, and all three together, beside two floors that no reader
// of these bytes can go below: simdjson's parse of the reply and libplist's
// own parse of the file. Also measures a sync's peak memory, one process per
// case, and prints the whole table (see bench/README.md).

#include <benchmark/benchmark.h>
#include <simdjson.h>
#include <plist/plist.h>
#include <malloc.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/kept_inputs.h"
#include "bench/support/realistic_tree.h"
#include "core/bridge/extension_message.h"
#include "core/model/fast_state_reader.h"
#include "core/model/safari_bookmarks_reader.h"
#include "core/planning/safari_to_chrome_planner.h"
#include "core/support/json_on_demand.h"
#include "core/support/json_reader.h"
#include "core/support/json_writer.h"

namespace quendral::bench {
namespace {

constexpr int sizes[] = {100000, 200000, 400000, 800000, 1000000};

struct NamedCase {
    const char* name;
    SyncCase which;
};
constexpr NamedCase cases[] = {
    {"NoChange", SyncCase::noChange}, {"OnePercent", SyncCase::onePercentEdits}, {"FirstSync", SyncCase::firstSync}};

// The plans as the planner made them before its tables were reworked: any
// change of plan on these trees shows here.
const std::map<std::pair<SyncCase, int>, std::uint64_t>& recordedDigests() {
    static const std::map<std::pair<SyncCase, int>, std::uint64_t> digests{
        {{SyncCase::noChange, 100000}, 0x276a2a8f0f6a1dacULL},
        {{SyncCase::noChange, 200000}, 0xbb98fa5ad242b568ULL},
        {{SyncCase::noChange, 400000}, 0xc727044f7b901927ULL},
        {{SyncCase::noChange, 800000}, 0x522beffc69c420adULL},
        {{SyncCase::noChange, 1000000}, 0x7538d317dbd29108ULL},
        {{SyncCase::onePercentEdits, 100000}, 0xa3dd6912d225d291ULL},
        {{SyncCase::onePercentEdits, 200000}, 0x0ddbb52011d14985ULL},
        {{SyncCase::onePercentEdits, 400000}, 0x1609892dfb872639ULL},
        {{SyncCase::onePercentEdits, 800000}, 0x14c9970e045015d9ULL},
        {{SyncCase::onePercentEdits, 1000000}, 0xf3406c8f0fc0fbf9ULL},
        {{SyncCase::firstSync, 100000}, 0xf94bd093dd3a7e9cULL},
        {{SyncCase::firstSync, 200000}, 0xb4ab296f18b74c10ULL},
        {{SyncCase::firstSync, 400000}, 0x8f73ecbff2729d75ULL},
        {{SyncCase::firstSync, 800000}, 0x704d1230a49cb293ULL},
        {{SyncCase::firstSync, 1000000}, 0x7b0425032bb05028ULL},
    };
    return digests;
}

// The same for the plans into empty roots, by size, as first recorded.
const std::map<int, std::uint64_t>& intoEmptyDigests() {
    static const std::map<int, std::uint64_t> digests{
        {100000, 0x42c5208b0d6f9945ULL},
    };
    return digests;
}

const SyncInput& input(SyncCase which, int bookmarks) {
    static std::map<std::pair<SyncCase, int>, std::unique_ptr<SyncInput>> inputs;
    auto& entry = inputs[{which, bookmarks}];
    if (!entry) {
        entry = std::make_unique<SyncInput>(keptInput(which, bookmarks));
        entry->reference = SafariBookmarksReader::parse(entry->plist);
        entry->target = *ExtensionMessage::read(entry->treeReply, entry->treeReply.capacity()).tree;
    }
    return *entry;
}

SyncPlan syncOnce(const SyncInput& in) {
    SafariBookmarks reference = SafariBookmarksReader::parse(in.plist);
    ChromeBookmarks target = *ExtensionMessage::read(in.treeReply, in.treeReply.capacity()).tree;
    return SafariToChromePlanner().plan(reference, target, in.links, in.options);
}

// Fails the case when the plan differs from the one recorded; prints the
// digest of one not recorded yet.
void checkDigest(benchmark::State& state, const std::string& label, std::optional<std::uint64_t> recorded,
                 const SyncPlan& plan) {
    std::uint64_t digest = planDigest(plan);
    state.counters["operations"] = static_cast<double>(plan.operations.size());
    if (!recorded) {
        std::fprintf(stderr, "plan digest %s: 0x%016llxULL\n", label.c_str(), static_cast<unsigned long long>(digest));
    } else if (*recorded != digest) {
        state.SkipWithError("the plan differs from the recorded one");
    }
}

template <typename Key>
std::optional<std::uint64_t> recordedFor(const std::map<Key, std::uint64_t>& digests, const Key& key) {
    auto found = digests.find(key);
    return found == digests.end() ? std::nullopt : std::optional(found->second);
}

void checkPlan(benchmark::State& state, SyncCase which, int bookmarks, const SyncPlan& plan) {
    checkDigest(state, std::to_string(static_cast<int>(which)) + "/" + std::to_string(bookmarks),
                recordedFor(recordedDigests(), {which, bookmarks}), plan);
}

void floorSimdjson(benchmark::State& state) {
    const SyncInput& in = input(SyncCase::noChange, static_cast<int>(state.range(0)));
    simdjson::padded_string bytes(in.treeReply);
    for (auto _ : state) {
        simdjson::dom::parser parser;
        simdjson::dom::element document;
        if (parser.parse(bytes).get(document) != simdjson::SUCCESS) state.SkipWithError("simdjson refused the reply");
        benchmark::DoNotOptimize(document);
    }
    state.counters["MB"] = static_cast<double>(in.treeReply.size()) / 1e6;
}

void floorLibplist(benchmark::State& state) {
    const SyncInput& in = input(SyncCase::noChange, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        plist_t root = nullptr;
        plist_from_memory(in.plist.data(), static_cast<std::uint32_t>(in.plist.size()), &root);
        if (root == nullptr) state.SkipWithError("libplist refused the file");
        state.PauseTiming();
        plist_free(root);
        state.ResumeTiming();
    }
    state.counters["MB"] = static_cast<double>(in.plist.size()) / 1e6;
}

void readTreeReply(benchmark::State& state) {
    const SyncInput& in = input(SyncCase::noChange, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ExtensionMessage message = ExtensionMessage::read(in.treeReply, in.treeReply.capacity());
        benchmark::DoNotOptimize(message);
    }
}

void readSafari(benchmark::State& state) {
    const SyncInput& in = input(SyncCase::noChange, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        SafariBookmarks bookmarks = SafariBookmarksReader::parse(in.plist);
        benchmark::DoNotOptimize(bookmarks);
    }
}

void plan(benchmark::State& state, SyncCase which) {
    int bookmarks = static_cast<int>(state.range(0));
    const SyncInput& in = input(which, bookmarks);
    SafariToChromePlanner planner;
    SyncPlan result;
    for (auto _ : state) {
        result = planner.plan(in.reference, in.target, in.links, in.options);
        benchmark::DoNotOptimize(result);
    }
    checkPlan(state, which, bookmarks, result);
}

// A first sync into empty roots: the reference of the no-change case planned
// into the profile's roots as they are before anything was written.
void planIntoEmpty(benchmark::State& state) {
    int bookmarks = static_cast<int>(state.range(0));
    const SyncInput& in = input(SyncCase::noChange, bookmarks);
    ChromeBookmarks empty = in.target;
    for (ChromeBookmarks::Root& root : empty.roots) root.folder.children.clear();
    PlanOptions options = SyncInput::optionsFor(SyncCase::firstSync);
    SafariToChromePlanner planner;
    SyncPlan result;
    for (auto _ : state) {
        result = planner.plan(in.reference, empty, {}, options);
        benchmark::DoNotOptimize(result);
    }
    checkDigest(state, "into empty/" + std::to_string(bookmarks), recordedFor(intoEmptyDigests(), bookmarks), result);
}

void sync(benchmark::State& state, SyncCase which) {
    int bookmarks = static_cast<int>(state.range(0));
    const SyncInput& in = input(which, bookmarks);
    SyncPlan result;
    for (auto _ : state) {
        result = syncOnce(in);
        benchmark::DoNotOptimize(result);
    }
    checkPlan(state, which, bookmarks, result);
}

void registerAll() {
    benchmark::RegisterBenchmark("Smoke/Sync", sync, SyncCase::noChange)->Arg(2000)->Unit(benchmark::kMillisecond);
    for (int size : sizes) {
        auto add = [size](const std::string& name, auto function) {
            benchmark::RegisterBenchmark(name.c_str(), function)
                ->Arg(size)
                ->Unit(benchmark::kMillisecond);
        };
        add("Floor/Simdjson", floorSimdjson);
        add("Floor/Libplist", floorLibplist);
        add("Read/TreeReply", readTreeReply);
        add("Read/Safari", readSafari);
        add("Plan/IntoEmpty", planIntoEmpty);
        for (const NamedCase& c : cases) {
            SyncCase which = c.which;
            add(std::string("Plan/") + c.name, [which](benchmark::State& state) { plan(state, which); });
            add(std::string("Sync/") + c.name, [which](benchmark::State& state) { sync(state, which); });
        }
    }
}

// ---- peak memory: one sync in a process of its own ----

// A sync alone in this process, from the inputs as a sync finds them.
int peakMemory(SyncCase which, int bookmarks) {
    std::size_t empty = statusKB("VmRSS:");
    SyncInput in = keptInput(which, bookmarks);
    malloc_trim(0);  // what reading the links left free goes back first
    auto megabytes = [](std::size_t kilobytes) { return static_cast<double>(kilobytes) / 1024; };

    // libplist's own tree of the file, for comparison: what its parse alone holds.
    std::size_t before = statusKB("VmRSS:");
    resetPeak();
    {
        plist_t root = nullptr;
        plist_from_memory(in.plist.data(), static_cast<std::uint32_t>(in.plist.size()), &root);
        plist_free(root);
    }
    double libplistMB = megabytes(statusKB("VmHWM:") - before);
    malloc_trim(0);

    // The sync, and how far each step raises the peak above the inputs. As
    // in the application, the bytes of the file and of the reply are let go
    // as soon as they are read.
    before = statusKB("VmRSS:");
    resetPeak();
    SafariBookmarks reference = SafariBookmarksReader::parse(in.plist);
    std::string().swap(in.plist);
    double safariMB = megabytes(statusKB("VmHWM:") - before);
    ChromeBookmarks target = std::move(*ExtensionMessage::read(in.treeReply, in.treeReply.capacity()).tree);
    std::string().swap(in.treeReply);
    double replyMB = megabytes(statusKB("VmHWM:") - before);
    double readMB = megabytes(statusKB("VmRSS:") - before);
    SyncPlan plan = SafariToChromePlanner().plan(reference, target, in.links, in.options);
    std::size_t peak = statusKB("VmHWM:");
    std::printf(
        "{\"peakMB\": %.1f, \"inputsMB\": %.1f, \"syncMB\": %.1f, \"afterSafariMB\": %.1f, "
        "\"afterReplyMB\": %.1f, \"bothTreesMB\": %.1f, \"libplistTreeMB\": %.1f, \"operations\": %zu}\n",
        megabytes(peak - empty), megabytes(before - empty), megabytes(peak - before), safariMB, replyMB, readMB,
        libplistMB, plan.operations.size());
    return 0;
}

// Reading the state file at the start of a sync: the links of the case as
// one profile's state.json, read the quick way (as the store reads it) and
// the general way, each from the file's bytes alone; the figures are how far
// each raises the process above the bytes, the state it reads included.
int stateMemory(SyncCase which, int bookmarks) {
    std::string bytes;
    {
        SyncInput in = keptInput(which, bookmarks);
        SyncState state;
        state.profiles["Default"].links = std::move(in.links);
        bytes = state.encoded();
        // With the room past its end that reading the file leaves.
        bytes.reserve(bytes.size() + json::onDemand::padding);
    }
    malloc_trim(0);
    auto megabytes = [](std::size_t kilobytes) { return static_cast<double>(kilobytes) / 1024; };
    auto measure = [&](auto read) {
        std::size_t before = statusKB("VmRSS:");
        resetPeak();
        std::size_t links = 0;
        {
            SyncState state = read();
            links = state.profiles.at("Default").links.size();
        }
        double peak = megabytes(statusKB("VmHWM:") - before);
        malloc_trim(0);
        return std::pair(peak, links);
    };
    auto [quick, quickLinks] = measure([&] { return *FastStateReader::read(bytes, bytes.capacity()); });
    auto [general, generalLinks] = measure([&] { return SyncState::fromJson(json::parse(bytes)); });
    std::printf("{\"stateFileMB\": %.1f, \"quickReadMB\": %.1f, \"generalReadMB\": %.1f, \"links\": %zu}\n",
                static_cast<double>(bytes.size()) / 1048576, quick, general, quickLinks == generalLinks ? quickLinks : 0);
    return 0;
}

}  // namespace
}  // namespace quendral::bench

int main(int argc, char** argv) {
    using namespace quendral::bench;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // --peak-memory=NoChange:100000, --state-memory=NoChange:100000
        bool state = arg.rfind("--state-memory=", 0) == 0;
        if (arg.rfind("--peak-memory=", 0) == 0 || state) {
            std::string caseAndSize = arg.substr(arg.find('=') + 1);
            std::string name = caseAndSize.substr(0, caseAndSize.find(':'));
            int bookmarks = std::stoi(caseAndSize.substr(caseAndSize.find(':') + 1));
            for (const NamedCase& c : cases) {
                if (name == c.name) return state ? stateMemory(c.which, bookmarks) : peakMemory(c.which, bookmarks);
            }
            std::fprintf(stderr, "unknown case %s\n", name.c_str());
            return 2;
        }
    }
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
