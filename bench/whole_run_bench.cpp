// Whole sync runs on realistic trees: SyncRunner::run from the state file to
// its final save, for a profile the last sync left as the reference is (no
// change), beside the steps it is made of, each timed alone, and the run's
// peak memory (see bench/README.md). One process per size:
//   whole_run_bench --whole-run=100000 [--repetitions=3]

#include <malloc.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/kept_inputs.h"
#include "bench/support/realistic_tree.h"
#include "core/bridge/extension_message.h"
#include "core/model/safari_bookmarks_reader.h"
#include "core/running/run_planning.h"
#include "core/running/sync_runner.h"
#include "core/support/json_on_demand.h"

namespace quendral::bench {
namespace {

constexpr const char* profileID = "Default";
const Date now = dates::fromMilliseconds(1.75e12);

double cpuMilliseconds() {
    timespec time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_nsec) / 1e6;
}

double megabytes(std::size_t kilobytes) { return static_cast<double>(kilobytes) / 1024; }

// The browser as the application meets it: the tree arrives as the reply's
// bytes, read and let go; every address is its own canonical form. A
// no-change run writes nothing.
class ReplyClient : public ChromeProfileClient {
public:
    explicit ReplyClient(std::filesystem::path reply) : reply_(std::move(reply)) {}

    ChromeBookmarks getTree() override {
        std::string bytes = readAll(reply_, json::onDemand::padding);
        return std::move(*ExtensionMessage::read(bytes, bytes.capacity()).tree);
    }
    std::map<std::string, std::optional<std::string>> canonicalize(const std::vector<std::string>& urls) override {
        std::map<std::string, std::optional<std::string>> forms;
        for (const std::string& url : urls) forms.emplace_hint(forms.end(), url, url);
        return forms;
    }
    ApplyResult apply(const std::vector<ChromeOperation>&, const std::map<std::string, std::string>&,
                      const std::string&) override {
        throw std::logic_error("a no-change run sent a batch");
    }
    std::optional<ApplyResult> getApplyResult(const std::string&) override { return std::nullopt; }

private:
    std::filesystem::path reply_;
};

// The files a run starts from, in a folder of their own: Safari's file, the
// reply, and state.json as the last sync left it.
struct Files {
    std::filesystem::path folder;
    SyncStateJournal::Base stored;  // what state.json holds, which a no-change run writes again
    std::filesystem::path plist() const { return folder / "Bookmarks.plist"; }
    std::filesystem::path reply() const { return folder / "tree.json"; }
    std::filesystem::path state() const { return folder / "state.json"; }
};

Files writeFiles(int bookmarks) {
    char name[] = "/tmp/quendral-whole-run-XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::runtime_error("no temporary folder");
    Files files{name, {}};
    SyncInput in = keptInput(SyncCase::noChange, bookmarks);
    writeAll(files.plist(), in.plist);
    writeAll(files.reply(), in.treeReply);
    ChromeBookmarks target = std::move(*ExtensionMessage::read(in.treeReply, in.treeReply.capacity()).tree);
    SyncState state;
    SyncState::Profile& profile = state.profiles[profileID];
    profile.links = std::move(in.links);
    profile.targets = TargetFolders{RunPlanning::requiredRoot(target, ChromeFolderType::bookmarksBar).folder.id,
                                    RunPlanning::requiredRoot(target, ChromeFolderType::other).folder.id, false};
    profile.lastSync = now;
    profile.reference = SyncReference::safari().rawValue();
    std::string encoded = state.encoded();
    writeAll(files.state(), encoded);
    files.stored = SyncStateJournal::Base::of(encoded);
    return files;
}

SyncRunner runnerFor(const Files& files) {
    return SyncRunner{.stateStore = SyncStateStore(files.state()), .backupStore = BackupStore(files.folder / "backups")};
}

SyncResult runOnce(const Files& files, const SafariBookmarks& safari) {
    ReplyClient client(files.reply());
    SyncResult result = runnerFor(files).run(profileID, safari, SyncReference::safari(), client, SyncConsent::none,
                                             false, now);
    if (!result.outcome.as<SyncOutcome::UpToDate>()) throw std::runtime_error("the run was not up to date");
    return result;
}

// The steps of a no-change run in its order, each timed alone: what each
// costs within the run's total.
struct Steps {
    std::vector<std::pair<std::string, double>> milliseconds;
    std::vector<double> peakMB;  // the process's peak after each step, as the run holds its data

    template <typename Step>
    auto time(const std::string& name, Step step) {
        double start = cpuMilliseconds();
        auto result = step();
        milliseconds.emplace_back(name, cpuMilliseconds() - start);
        peakMB.push_back(megabytes(statusKB("VmHWM:")));
        return result;
    }
};

Steps stepsOnce(const Files& files, const SafariBookmarks& safari) {
    Steps steps;
    SyncRunner runner = runnerFor(files);
    ReplyClient client(files.reply());
    SyncState state = steps.time("load state", [&] { return runner.loadState(); });
    ChromeBookmarks tree = steps.time("read reply", [&] { return client.getTree(); });
    SyncRunner::CanonicalMap canonical =
        steps.time("canonical URLs", [&] { return SyncRunner::canonicalURLs(safari, client); });
    steps.time("every syncable", [&] { return SyncRunner::everyBookmarkSyncable(safari, canonical, {}); });
    PlanOptions options = SyncInput::optionsFor(SyncCase::noChange);
    options.canonicalURL = [&canonical](const std::string& url) -> std::optional<std::string> {
        auto found = canonical.find(url);
        if (found == canonical.end()) return std::nullopt;
        return found->second;
    };
    TextMap<LinkRecord>& links = state.profiles.at(profileID).links;
    SyncPlan plan = steps.time("plan", [&] { return runner.planner.plan(safari, tree, links, options); });
    SyncRunner::CanonicalMap().swap(canonical);
    TreeIndex index = steps.time("TreeIndex", [&] { return TreeIndex(tree); });
    SyncRunner::DesiredIndex desired = steps.time("indexDesired", [&] { return SyncRunner::indexDesired(safari); });
    tree = ChromeBookmarks();
    TextMap<LinkRecord>().swap(links);
    links = steps.time("makeLinkRecords", [&] {
        return SyncRunner::makeLinkRecords(plan, {}, {}, {}, index, index, desired);
    });
    SyncStateJournal::Base saved = steps.time("final save", [&] { return runner.saveState(state); });
    if (saved != files.stored) throw std::runtime_error("the state saved differs from the stored one");
    // For the reads' own floor (Safari's tree is the run's input).
    steps.time("read Safari", [&] { return SafariBookmarksReader::parse(readAll(files.plist())); });
    return steps;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int wholeRun(int bookmarks, int repetitions) {
    std::size_t empty = statusKB("VmRSS:");
    Files files = writeFiles(bookmarks);
    malloc_trim(0);

    // The first run, for its peak: Safari's file read (as the application
    // reads it before a run), its bytes let go, then the run.
    std::size_t before = statusKB("VmRSS:");
    resetPeak();
    SafariBookmarks safari = SafariBookmarksReader::parse(readAll(files.plist()));
    double safariMB = megabytes(statusKB("VmHWM:") - before);
    std::vector<double> runs;
    double start = cpuMilliseconds();
    runOnce(files, safari);
    runs.push_back(cpuMilliseconds() - start);
    double peakMB = megabytes(statusKB("VmHWM:") - empty);
    double runMB = megabytes(statusKB("VmHWM:") - before);

    for (int i = 1; i < repetitions; ++i) {
        malloc_trim(0);
        start = cpuMilliseconds();
        runOnce(files, safari);
        runs.push_back(cpuMilliseconds() - start);
    }
    std::map<std::string, std::vector<double>> byStep;
    std::vector<std::string> order;
    std::vector<double> stepPeakMB;
    for (int i = 0; i < repetitions; ++i) {
        malloc_trim(0);
        resetPeak();
        Steps steps = stepsOnce(files, safari);
        for (const auto& [name, ms] : steps.milliseconds) {
            if (i == 0) order.push_back(name);
            byStep[name].push_back(ms);
        }
        if (i == 0) {
            for (double mb : steps.peakMB) stepPeakMB.push_back(mb - megabytes(empty));
        }
    }

    std::printf("{\"bookmarks\": %d, \"runMs\": %.0f, ", bookmarks, median(runs));
    for (const std::string& name : order) std::printf("\"%s\": %.0f, ", name.c_str(), median(byStep[name]));
    std::printf("\"peakMB\": %.1f, \"safariMB\": %.1f, \"runAboveSafariMB\": %.1f, \"stateFileMB\": %.1f}\n", peakMB,
                safariMB, runMB - safariMB, static_cast<double>(std::filesystem::file_size(files.state())) / 1e6);
    std::printf("{\"peakAfterStepMB\": {");
    for (std::size_t i = 0; i < order.size(); ++i) {
        std::printf("%s\"%s\": %.1f", i == 0 ? "" : ", ", order[i].c_str(), stepPeakMB[i]);
    }
    std::printf("}}\n");
    std::filesystem::remove_all(files.folder);
    return 0;
}

}  // namespace
}  // namespace quendral::bench

int main(int argc, char** argv) {
    int bookmarks = 0;
    int repetitions = 3;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--whole-run=", 0) == 0) bookmarks = std::stoi(arg.substr(arg.find('=') + 1));
        if (arg.rfind("--repetitions=", 0) == 0) repetitions = std::max(1, std::stoi(arg.substr(arg.find('=') + 1)));
    }
    if (bookmarks <= 0) {
        std::fprintf(stderr, "usage: %s --whole-run=BOOKMARKS [--repetitions=N]\n", argv[0]);
        return 2;
    }
    return quendral::bench::wholeRun(bookmarks, repetitions);
}
