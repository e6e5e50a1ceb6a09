#include <benchmark/benchmark.h>

#include "core/support/json_reader.h"

namespace {

// One flat folder of n bookmarks, the shape that made a per-event parser slow.
std::string flatFolder(int n) {
    std::string text = R"({"id":"1","children":[)";
    for (int i = 0; i < n; ++i) {
        if (i > 0) text += ',';
        text += R"({"id":")" + std::to_string(i + 2) + R"(","title":"Bookmark","url":"https://a.example/"})";
    }
    return text + "]}";
}

void BM_ParseFlatFolder(benchmark::State& state) {
    const std::string text = flatFolder(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(quendral::json::parse(text));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseFlatFolder)->RangeMultiplier(2)->Range(25000, 200000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
