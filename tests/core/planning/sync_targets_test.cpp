/*
 * Checks the static SyncTargets helpers on string and int lists: strict room under a limit,
 * toggling an item in or out, and putting targets first.
 */
#include "core/planning/sync_targets.h"

#include <gtest/gtest.h>

namespace quendral {
namespace {

using List = std::vector<std::string>;

// Room means fewer items than the limit, so a limit of zero or below never has room, even for an
// empty list.
TEST(SyncTargets, HasRoomIsStrict) {
    EXPECT_TRUE(SyncTargets::hasRoom(List{"a"}, 2));
    EXPECT_FALSE(SyncTargets::hasRoom(List{"a", "b"}, 2));
    EXPECT_FALSE(SyncTargets::hasRoom(List{}, 0));
    EXPECT_FALSE(SyncTargets::hasRoom(List{}, -1));
}

TEST(SyncTargets, Toggling) {
    // Toggling an item that is present removes every copy of it, so both "a"s go.
    EXPECT_EQ(SyncTargets::toggling<std::string>("a", {"a", "b", "a"}, 1), List{"b"});
    // Adding to a list already at the limit gives nullopt instead of a list.
    EXPECT_EQ(SyncTargets::toggling<std::string>("c", {"a", "b"}, 2), std::nullopt);
    EXPECT_EQ(SyncTargets::toggling<std::string>("c", {"a", "b"}, 3), (List{"a", "b", "c"}));
    // Canonically equivalent forms count as one item, so toggling removes the only entry.
    EXPECT_EQ(SyncTargets::toggling<std::string>("Cafe\u0301", {"Caf\u00E9"}, 3), List{});
    EXPECT_EQ(SyncTargets::toggling<int>(1, {}, INT64_MAX), std::vector<int>{1});
}

TEST(SyncTargets, OrderedPutsTargetsFirstWithoutDuplicates) {
    EXPECT_EQ(SyncTargets::ordered<std::string>({"B", "A", "B"}, {"A", "C", "A"}), (List{"A", "C", "B"}));
    EXPECT_EQ(SyncTargets::ordered<std::string>({}, {}), List{});
}

}  // namespace
}  // namespace quendral
