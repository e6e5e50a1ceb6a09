/*
 * Checks the removal and change limits of each safety level against a table of counts and totals,
 * where a total of 0 stands for a first sync. Safety levels must parse from their exact raw names,
 * and SyncSummary must round-trip through JSON and reject incomplete or fractional counts. Two
 * SyncPlan helpers are covered too: turning links into browser ids once created ids are known, and
 * collecting the created parents named by operations.
 */
#include "core/planning/safety_limits.h"

#include <gtest/gtest.h>

#include "core/planning/sync_plan.h"
#include "core/planning/sync_summary.h"
#include "core/support/json_reader.h"
#include "core/support/json_writer.h"

namespace quendral {
namespace {

// A total of 0 marks a first sync, where only the count is compared.
struct LimitCase {
    const char* name;
    SafetyLevel level;
    bool removals;  // the removal test, else the change test
    int count;
    int total;
    bool exceeded;
};

class SafetyLimitsTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(SafetyLimitsTest, ExceedsByCountThenByFraction) {
    const LimitCase& c = GetParam();
    SafetyLimits limits = SafetyLevels::limits(c.level);
    // Picks the removal or change check from the row's flag.
    bool exceeded = c.removals ? limits.exceedsRemovals(c.count, c.total) : limits.exceedsChanges(c.count, c.total);
    EXPECT_EQ(exceeded, c.exceeded);
}

// Standard removals: 4 of 10 (40%) passes as below the minimum, 5 of 40 (12.5%) is exceeded, 5 of
// 50 (exactly 10%) passes, and 21 of 1000 fails by count. Changes: 51 fail at any total, 20 of 80
// (25%) passes, 20 of 79 fails. Cautious: 3 of 59 (5.08%) fails, 3 of 60 (5%) passes.
INSTANTIATE_TEST_SUITE_P(
    Table, SafetyLimitsTest,
    ::testing::Values(LimitCase{"TwentyOfAThousand", SafetyLevel::standard, true, 20, 1000, false},
                      LimitCase{"TwentyOneOfAThousand", SafetyLevel::standard, true, 21, 1000, true},
                      LimitCase{"BelowTheMinimum", SafetyLevel::standard, true, 4, 10, false},
                      LimitCase{"FiveOfForty", SafetyLevel::standard, true, 5, 40, true},
                      LimitCase{"ExactlyTheFraction", SafetyLevel::standard, true, 5, 50, false},
                      LimitCase{"FirstSyncRemovals", SafetyLevel::standard, true, 20, 0, false},
                      LimitCase{"FirstSyncTooManyRemovals", SafetyLevel::standard, true, 21, 0, true},
                      LimitCase{"FirstSyncChanges", SafetyLevel::standard, false, 50, 0, false},
                      LimitCase{"FiftyOneChanges", SafetyLevel::standard, false, 51, 100000, true},
                      LimitCase{"TwentyOfEighty", SafetyLevel::standard, false, 20, 80, false},
                      LimitCase{"TwentyOfSeventyNine", SafetyLevel::standard, false, 20, 79, true},
                      LimitCase{"CautiousThreeOfFiftyNine", SafetyLevel::cautious, true, 3, 59, true},
                      LimitCase{"CautiousThreeOfSixty", SafetyLevel::cautious, true, 3, 60, false},
                      LimitCase{"RelaxedHundredRemovals", SafetyLevel::relaxed, true, 100, 100000, false},
                      LimitCase{"RelaxedFortyChangesOfEighty", SafetyLevel::relaxed, false, 40, 80, false},
                      LimitCase{"RelaxedFortyOneChangesOfEighty", SafetyLevel::relaxed, false, 41, 80, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SafetyLevelTest, RawValuesAreExactAndOrdered) {
    EXPECT_EQ(SafetyLevels::fromRawValue("standard"), SafetyLevel::standard);
    // Parsing is case-sensitive and knows no aliases.
    EXPECT_EQ(SafetyLevels::fromRawValue("Standard"), std::nullopt);
    EXPECT_EQ(SafetyLevels::fromRawValue("careful"), std::nullopt);
    EXPECT_EQ(SafetyLevels::allCases[0], SafetyLevel::cautious);
    EXPECT_EQ(SafetyLevels::allCases[2], SafetyLevel::relaxed);
    EXPECT_EQ(SafetyLevels::limits(SafetyLevel::standard), SafetyLimits::standard);
    EXPECT_EQ(SafetyLevels::limits(SafetyLevel::cautious), (SafetyLimits{10, 0.05, 3, 25, 0.15, 10}));
    EXPECT_EQ(SafetyLevels::fromJson(json::parse("\"relaxed\"")), SafetyLevel::relaxed);
    // fromJson rejects an unknown name with JsonReadError instead of returning empty.
    EXPECT_THROW(SafetyLevels::fromJson(json::parse("\"Relaxed\"")), json::JsonReadError);
}

TEST(SyncSummaryTest, JsonNeedsAllFourIntegerCounts) {
    SyncSummary summary{1, 2, 3, 4};
    EXPECT_EQ(summary.toJson().dump(), R"({"added":1,"updated":2,"moved":3,"removed":4})");
    // Extra keys are ignored.
    EXPECT_EQ(SyncSummary::fromJson(json::parse(R"({"added":1,"updated":2,"moved":3,"removed":4,"x":true})")),
              summary);
    // A missing count or a fractional one throws.
    EXPECT_THROW(SyncSummary::fromJson(json::parse(R"({"added":1,"updated":2,"removed":4})")), json::JsonReadError);
    EXPECT_THROW(SyncSummary::fromJson(json::parse(R"({"added":1.5,"updated":2,"moved":3,"removed":4})")),
                 json::JsonReadError);
    EXPECT_TRUE(SyncSummary{}.isEmpty());
    // Any nonzero count makes the summary non-empty.
    EXPECT_FALSE((SyncSummary{0, 0, 1, 0}).isEmpty());
}

TEST(SyncPlanTest, ResolvedLinksFollowCreatedIds) {
    SyncPlan plan;
    plan.links = {{"a", ChromeNodeRef::existing("10")},
                  {"b", ChromeNodeRef::created("new-1")},
                  {"c", ChromeNodeRef::created("new-2")}};
    // Created refs with no entry in the given map are dropped, so b never appears and c appears
    // only once new-2 maps to 31.
    EXPECT_EQ(plan.resolvedLinks({}), (TextMap<std::string>{{"a", "10"}}));
    EXPECT_EQ(plan.resolvedLinks({{"new-2", "31"}}), (TextMap<std::string>{{"a", "10"}, {"c", "31"}}));
}

TEST(SyncPlanTest, CreatedParentRefsAreTheCreatedParentsOfCreatesAndMoves) {
    using Op = ChromeOperation;
    EXPECT_TRUE(SyncPlan::createdParentRefs({}).empty());
    std::vector<ChromeOperation> operations{
        Op::create("new-1", ChromeNodeRef::existing("1"), 0, "Folder"),
        Op::create("new-2", ChromeNodeRef::created("new-1"), 0, "Page", "https://page/"),
        Op::move("10", ChromeNodeRef::created("new-1"), 1),
        Op::move("11", ChromeNodeRef::existing("2"), 0),
        Op::update("12", "Title", std::nullopt),
        Op::remove("13", true, {"14"}),
        Op::create("new-3", ChromeNodeRef::created("new-0"), 0, "Sub"),
    };
    // Created parents of creates and moves are collected in order, with repeats kept; existing
    // parents, updates and removes add nothing.
    EXPECT_EQ(SyncPlan::createdParentRefs(operations), (std::vector<std::string>{"new-1", "new-1", "new-0"}));
}

}  // namespace
}  // namespace quendral
