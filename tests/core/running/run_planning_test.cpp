/*
 * Checks RunPlanning::requireUniqueIDs, which accepts a profile tree only when no two nodes share
 * an id. Otherwise it throws a SyncRunError whose planning error is duplicateChromeIdentifier and
 * names the refused id. The cases show that ids are not compared as numbers: "01" or "+1" never
 * collides with root "1". Canonically equal Unicode spellings do collide, and so do repeats of
 * numbers too large for 64 bits.
 */
#include "core/running/run_planning.h"

#include <gtest/gtest.h>

#include "core/running/sync_run_error.h"
#include "tests/support/planning_fixtures.h"

namespace quendral {
namespace {

using testing::B;
using testing::F;

struct IDCase {
    const char* name;
    std::vector<std::string> ids;          // of bookmarks in the bar, after the roots "1", "2" and "3"
    std::optional<std::string> repeated;  // the id refused, none when the tree is taken
};

class UniqueIDTest : public ::testing::TestWithParam<IDCase> {};

TEST_P(UniqueIDTest, ATreeIsTakenOnlyWhenNoTwoNodesShareAnID) {
    std::vector<BookmarkNode> bar;
    for (const std::string& id : GetParam().ids) bar.push_back(B(id, "x", "https://x/"));
    // Stays nullopt when no error is thrown, matching cases whose repeated id is none.
    std::optional<std::string> refused;
    try {
        RunPlanning::requireUniqueIDs(testing::profile(std::move(bar)));
    } catch (const SyncRunError& error) {
        ASSERT_TRUE(error.planningError);
        EXPECT_EQ(error.planningError->kind, SyncPlanningError::Kind::duplicateChromeIdentifier);
        refused = error.planningError->identifier;
    }
    EXPECT_EQ(refused, GetParam().repeated);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UniqueIDTest,
    ::testing::Values(IDCase{"Numbers", {"10", "11", "0"}, std::nullopt},
                      IDCase{"OtherSpellingsOfANumber", {"01", "+1", "-1", "1 "}, std::nullopt},
                      IDCase{"ARepeatedNumber", {"10", "11", "10"}, "10"},
                      IDCase{"ARootsID", {"10", "3"}, "3"},
                      IDCase{"ARepeatedText", {"a", "b", "a"}, "a"},
                      IDCase{"CanonicallyEqualTexts", {"caf\u00e9", "cafe\u0301"}, "cafe\u0301"},
                      IDCase{"NumbersBeyond64Bits", {"99999999999999999999", "99999999999999999999"},
                             "99999999999999999999"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quendral
