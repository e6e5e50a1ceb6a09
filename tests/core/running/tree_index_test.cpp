/*
 * Checks that TreeIndex flattens a bookmark profile into nodes found by id, each with a title, an
 * optional address, its child ids and an optional number. It also checks that subtreeIDs lists a
 * node and everything under it in pre-order, and that removingDescendants prunes whole subtrees by
 * id. Trees are built with the B and F fixture helpers and testing::profile.
 */
#include "core/running/tree_index.h"

#include <gtest/gtest.h>

#include "tests/support/planning_fixtures.h"

namespace quendral {
namespace {

using testing::B;
using testing::F;

TEST(TreeIndexTest, IndexesEveryRootAndNodeWithChildIdsInOrder) {
    ChromeBookmarks tree = testing::profile({B("10", "a", "https://a/", 5), F("11", "F", {B("12", "b", "https://b/")})},
                                            {B("20", "c", "https://c/")});
    TreeIndex index(tree);
    // The four nodes given plus the three roots testing::profile adds make seven, so every root is
    // indexed alongside the bookmarks and folders.
    EXPECT_EQ(index.nodes.size(), 7u);
    // Child ids keep the order the children were given: "10" before "11". A root has no address
    // and no number.
    EXPECT_EQ(*index.find("1"), (TreeIndex::Node{"Bookmarks bar", std::nullopt, {"10", "11"}, std::nullopt}));
    // The trailing 5 passed to B comes back as the double 5.0 in the node's last field.
    EXPECT_EQ(*index.find("10"), (TreeIndex::Node{"a", "https://a/", {}, 5.0}));
    EXPECT_EQ(index.find("11")->children, (std::vector<std::string>{"12"}));
    // An unknown id yields a null pointer rather than throwing.
    EXPECT_EQ(index.find("99"), nullptr);
}

// The bar is read before the other root, so the folder under the other root replaces the bookmark.
// Its missing address shows the whole node is replaced, not merged.
TEST(TreeIndexTest, ARepeatedIdKeepsTheNodeReadLast) {
    ChromeBookmarks tree = testing::profile({B("7", "in the bar", "https://bar/")}, {F("7", "in other")});
    TreeIndex index(tree);
    EXPECT_EQ(index.find("7")->title, "in other");
    EXPECT_FALSE(index.find("7")->url);
}

struct SubtreeCase {
    const char* name;
    std::string id;
    std::vector<std::string> expected;
};

class TreeIndexSubtreeTest : public ::testing::TestWithParam<SubtreeCase> {};

TEST_P(TreeIndexSubtreeTest, WalksPreOrder) {
    ChromeBookmarks tree = testing::profile(
        {F("10", "F", {B("11", "a", "https://a/"), B("12", "b", "https://b/")}),
         F("20", "G", {F("21", "H", {B("22", "c", "https://c/")}), B("23", "d", "https://d/")})});
    EXPECT_EQ(TreeIndex(tree).subtreeIDs(GetParam().id), GetParam().expected);
}

// An id with no node still comes back as a one-element list holding that id.
INSTANTIATE_TEST_SUITE_P(Cases, TreeIndexSubtreeTest,
                         ::testing::Values(SubtreeCase{"Missing", "99", {"99"}},
                                           SubtreeCase{"Bookmark", "11", {"11"}},
                                           SubtreeCase{"FolderOfTwo", "10", {"10", "11", "12"}},
                                           SubtreeCase{"Nested", "20", {"20", "21", "22", "23"}}),
                         [](const auto& info) { return info.param.name; });

// A chain 50,000 folders deep would exhaust the stack if walked by recursion, so both subtreeIDs
// and removingDescendants must walk it iteratively. Removing "d3" leaves d0, d1 and d2, with d2
// now empty.
TEST(TreeIndexTest, SubtreeOfADeepChainNeedsNoRecursion) {
    BookmarkNode chain = F("d0", "0");
    BookmarkNode* last = &chain;
    for (int depth = 1; depth < 50'000; ++depth) {
        last->children.push_back(F("d" + std::to_string(depth), "x"));
        last = &last->children.back();
    }
    ChromeBookmarks tree = testing::profile({chain});
    EXPECT_EQ(TreeIndex(tree).subtreeIDs("d0").size(), 50'000u);
    BookmarkNode pruned = removingDescendants(chain, {"d3"});
    ASSERT_EQ(pruned.children.size(), 1u);
    ASSERT_EQ(pruned.children[0].children.size(), 1u);
    EXPECT_EQ(pruned.children[0].children[0].id, "d2");
    EXPECT_TRUE(pruned.children[0].children[0].children.empty());
}

TEST(TreeIndexTest, RemovingDescendantsDropsWholeSubtreesAndKeepsOrder) {
    BookmarkNode folder = F("r", "Root",
                            {B("1", "a", "https://a/"), F("2", "F", {B("3", "b", "https://b/")}),
                             F("4", "G", {B("5", "c", "https://c/"), B("6", "d", "https://d/", 9)}),
                             B("7", "e", "https://e/")},
                            42);
    // Naming the folder's own id "r" does not remove the folder itself, only its descendants.
    // Removing "5" keeps folder "4" with "6" alone, and the folder's 42 and the order of its
    // children survive. An empty set returns an equal copy.
    BookmarkNode pruned = removingDescendants(folder, {"2", "5", "r"});
    BookmarkNode expected = F("r", "Root",
                              {B("1", "a", "https://a/"), F("4", "G", {B("6", "d", "https://d/", 9)}),
                               B("7", "e", "https://e/")},
                              42);
    EXPECT_EQ(pruned, expected);
    EXPECT_EQ(removingDescendants(folder, {}), folder);
}

}  // namespace
}  // namespace quendral
