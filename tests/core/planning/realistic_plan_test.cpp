// Plans on the benchmarks' realistic trees, compared with digests recorded
// before the planner's tables were reworked: the same inputs must keep giving
// the same plans, whatever the planner does to get there faster.
#include <cstdint>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "bench/support/realistic_tree.h"
#include "core/planning/safari_to_chrome_planner.h"

namespace quendral {
namespace {

using bench::SyncCase;

struct RecordedPlan {
    const char* name;
    SyncCase which;
    int bookmarks;
    std::uint64_t digest;
    std::size_t operations;
};

class RealisticPlanTest : public testing::TestWithParam<RecordedPlan> {};

TEST_P(RealisticPlanTest, GivesTheRecordedPlan) {
    const RecordedPlan& recorded = GetParam();
    bench::SyncInput input = bench::SyncInput::make(recorded.which, recorded.bookmarks);
    SyncPlan plan = SafariToChromePlanner().plan(input.reference, input.target, input.links, input.options);
    EXPECT_EQ(plan.operations.size(), recorded.operations);
    EXPECT_EQ(bench::planDigest(plan), recorded.digest)
        << std::hex << "digest 0x" << bench::planDigest(plan) << std::dec << ", " << plan.operations.size()
        << " operations";
}

INSTANTIATE_TEST_SUITE_P(
    Trees, RealisticPlanTest,
    testing::Values(RecordedPlan{"NoChange3000", SyncCase::noChange, 3000, 0x1d7f557087b0c31a, 0},
                    RecordedPlan{"OnePercent3000", SyncCase::onePercentEdits, 3000, 0x9cd1821e933f3b9b, 30},
                    RecordedPlan{"FirstSync3000", SyncCase::firstSync, 3000, 0xd8ba251c335ba1a5, 0},
                    RecordedPlan{"NoChange12000", SyncCase::noChange, 12000, 0xc7ef064ed6d94237, 0},
                    RecordedPlan{"OnePercent12000", SyncCase::onePercentEdits, 12000, 0x1b5d13d19d774d7b, 120},
                    RecordedPlan{"FirstSync12000", SyncCase::firstSync, 12000, 0x96c863384d9b4247, 0}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quendral
