// Checking 2,000 links against HTTP servers on loopback addresses, 8 checks
// at a time as the application does, through the real libcurl session.
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/cleanup/link_checker.h"
#include "tests/support/http/local_http_server.h"

namespace quendral {
namespace {

using testing::HttpRequest;
using testing::HttpResponse;
using testing::LocalHttpServer;

constexpr int links = 2000;
constexpr int concurrency = 8;

HttpResponse page(const HttpRequest& request) {
    // "/get/…" refuses HEAD, so its check is HEAD, then a GET cut at the body.
    if (request.target.starts_with("/get/")) {
        return request.method == "HEAD" ? HttpResponse{405, {}, 0, false} : HttpResponse{200, {}, 1 << 20, false};
    }
    return {200, {}, 4096, false};
}

LinkChecker loopbackChecker() {
    LinkSession::Options options;
    options.policy.allowLoopback = true;
    return LinkChecker(concurrency, LinkChecker::urlSession(options));
}

void run(benchmark::State& state, int hosts, const std::string& prefix) {
    std::vector<std::unique_ptr<LocalHttpServer>> servers;
    for (int host = 1; host <= hosts; ++host) {
        servers.push_back(
            std::make_unique<LocalHttpServer>(page, "127.0.0." + std::to_string(host), std::chrono::minutes(10)));
    }
    std::vector<std::string> addresses;
    for (int i = 0; i < links; ++i) addresses.push_back(servers[i % hosts]->url(prefix + std::to_string(i)));
    LinkChecker checker = loopbackChecker();
    // The CPU of every thread of the process (the servers' too), not only the
    // checking one's.
    std::clock_t cpuBefore = std::clock();
    for (auto _ : state) {
        LinkChecker::Results results = checker.check(addresses, nullptr);
        if (results.size() != addresses.size()) state.SkipWithError("missing answers");
        for (const auto& [address, status] : results) {
            if (status != LinkStatus::works()) {
                state.SkipWithError("a link did not work");
                break;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * links);
    state.counters["process_cpu_ms"] = benchmark::Counter(
        1000.0 * static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC / static_cast<double>(state.iterations()));
}

// Every link on one host: the two connections a host gets carry them all.
void OneHost(benchmark::State& state) { run(state, 1, "/ok/"); }
// Spread over eight hosts: up to eight connections at once.
void EightHosts(benchmark::State& state) { run(state, 8, "/ok/"); }
// HEAD refused everywhere: each link costs a HEAD and a GET whose connection
// is closed at the first body byte.
void EightHostsHeadRefused(benchmark::State& state) { run(state, 8, "/get/"); }

BENCHMARK(OneHost)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EightHosts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EightHostsHeadRefused)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quendral
