/*
 * Tests the pre-order walks over bookmark trees. The single-tree walk passes a depth, and its
 * return value decides whether children are entered; its visitor may also edit children before
 * they are entered. The multi-root and list walks are checked too, along with a chain deep enough
 * that only a non-recursive walk gets through it.
 */
#include "core/model/bookmark_walk.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quendral {
namespace {

// e is a bookmark that still holds a child, which shows when the walks descend below non-folders.
BookmarkNode sample() {
    // a{b, c{d}}, with e a bookmark holding children of its own.
    BookmarkNode e = BookmarkNode::bookmark("e", "E", "https://e/");
    e.children.push_back(BookmarkNode::bookmark("f", "F", "https://f/"));
    return BookmarkNode::folder("a", "A",
                                {BookmarkNode::bookmark("b", "B", "https://b/"),
                                 BookmarkNode::folder("c", "C", {BookmarkNode::bookmark("d", "D", "https://d/")}), e});
}

TEST(BookmarkWalk, VisitsEachNodeBeforeItsChildrenWithItsDepth) {
    const BookmarkNode tree = sample();
    std::vector<std::string> seen;
    // Depth starts at 1 for the root. Returning true enters every child, bookmark e's child f
    // included.
    BookmarkWalk::tree(tree, [&](const BookmarkNode& node, int depth) {
        seen.push_back(node.id + std::to_string(depth));
        return true;
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"a1", "b2", "c2", "d3", "e2", "f3"}));

    const BookmarkNode other = BookmarkNode::folder("x", "X");
    seen.clear();
    // trees walks the given roots in the order given, each followed by its descendants.
    BookmarkWalk::trees(std::vector<const BookmarkNode*>{&tree.children[1], &other},
                        [&](const BookmarkNode& node) { seen.push_back(node.id); });
    EXPECT_EQ(seen, (std::vector<std::string>{"c", "d", "x"}));

    seen.clear();
    BookmarkWalk::list(tree.children, [&](const BookmarkNode& node) { seen.push_back(node.id); });
    EXPECT_EQ(seen, (std::vector<std::string>{"b", "c", "d", "e", "f"}));
}

TEST(BookmarkWalk, ChildrenAreEnteredOnlyWhenTheVisitSaysSo) {
    const BookmarkNode tree = sample();
    std::vector<std::string> seen;
    BookmarkWalk::tree(tree, [&](const BookmarkNode& node, int) {
        seen.push_back(node.id);
        // Returning false stops descent only: e is no folder, so e is visited but f never is.
        return node.isFolder();
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST(BookmarkWalk, AVisitMayChangeTheChildrenBeforeTheyAreEntered) {
    BookmarkNode tree = sample();
    std::vector<std::string> seen;
    BookmarkWalk::tree(tree, [&](BookmarkNode& node, int) {
        seen.push_back(node.id);
        // Children are read only after the visit returns, so erasing b from a and d from c means
        // neither of them is visited.
        std::erase_if(node.children, [](const BookmarkNode& child) { return child.id == "b" || child.id == "d"; });
        return true;
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "c", "e", "f"}));
    EXPECT_EQ(tree.children.size(), 2u);
    EXPECT_TRUE(tree.children[0].children.empty());
}

TEST(BookmarkWalk, ADeepChainIsWalkedWithoutRecursion) {
    constexpr int depth = 200000;
    BookmarkNode chain = BookmarkNode::bookmark("leaf", "", "https://leaf/");
    for (int level = 0; level < depth; ++level) {
        BookmarkNode folder = BookmarkNode::folder(std::to_string(level), "");
        folder.children.push_back(std::move(chain));
        chain = std::move(folder);
    }
    int count = 0, deepest = 0;
    BookmarkWalk::tree(chain, [&](const BookmarkNode&, int at) {
        ++count;
        deepest = std::max(deepest, at);
        return true;
    });
    // 200000 folders plus the leaf make 200001 nodes. With the root at depth 1, the leaf sits at
    // depth 200001.
    EXPECT_EQ(count, depth + 1);
    EXPECT_EQ(deepest, depth + 1);
}

}  // namespace
}  // namespace quendral
