#include "core/planning/merge_index.h"

#include <type_traits>

#include <gtest/gtest.h>

namespace quendral {
namespace {

// The three id spaces of a merge never mix without a spelled-out conversion.
static_assert(!std::is_convertible_v<ReferenceIndex, MergedIndex>);
static_assert(!std::is_convertible_v<TargetIndex, MergedIndex>);
static_assert(!std::is_convertible_v<MergedIndex, TargetIndex>);
static_assert(!std::is_convertible_v<ReferenceIndex, TargetIndex>);
static_assert(!std::is_convertible_v<std::size_t, MergedIndex>);
// A table of one space does not take another space's number.
template <typename Table, typename Index>
concept Indexes = requires(Table& table, Index index) { table[index]; };
static_assert(Indexes<MergeTable<TargetIndex, int>, TargetIndex>);
static_assert(!Indexes<MergeTable<TargetIndex, int>, ReferenceIndex>);
static_assert(!Indexes<MergeTable<TargetIndex, int>, MergedIndex>);

TEST(MergeIndex, NoneContainersAndTables) {
    EXPECT_TRUE(MergedIndex().isNone());
    EXPECT_TRUE(MergedIndex::bar().isContainer());
    EXPECT_TRUE(MergedIndex::other().isContainer());
    EXPECT_FALSE(MergedIndex(2).isContainer());
    EXPECT_LT(MergedIndex(2), MergedIndex(10));

    MergeTable<TargetIndex, int> table;
    table.assign(3, 7);
    EXPECT_TRUE(table.covers(TargetIndex(2)));
    EXPECT_FALSE(table.covers(TargetIndex(3)));
    EXPECT_FALSE(table.covers(TargetIndex()));
    table[TargetIndex(1)] = 9;
    EXPECT_EQ(table[TargetIndex(1)], 9);
}

}  // namespace
}  // namespace quendral
