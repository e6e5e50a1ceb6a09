/*
 * Tests WorkingTree, a bookmark tree of handles built from a profile's roots. The tests check its
 * lookups by id, its moves, edits, removals and ancestry walks. Each move case checks two things:
 * the index that move returns, and the bar's child order afterwards. After each structural change,
 * expectSweepsAgree checks the whole-tree sweeps (topAncestors, below) against per-handle walks. A
 * seeded random run replays the same creations and moves in FakeBrowser and requires matching
 * child order in every folder.
 */
#include "core/planning/working_tree.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

#include "tests/support/planning_fixtures.h"

namespace quendral::testing {
namespace {

using Position = WorkingTree::Position;

// Bar "1" holds a, b, c and folder A holding x and y; Other "2" is empty.
WorkingTree sampleTree() {
    // The tree keeps only the built profile's roots; a later test also expects a root with id "3",
    // beyond the two roots named above.
    return WorkingTree(profile({B("a", "a", "https://a.test/"), B("b", "b", "https://b.test/"),
                                B("c", "c", "https://c.test/"),
                                F("A", "A", {B("x", "x", "https://x.test/"), B("y", "y", "https://y.test/")})})
                           .roots);
}

// Gives only the direct children, in list order, not the whole subtree that descendants gives.
std::vector<std::string> childIDs(const WorkingTree& tree, const std::string& id) {
    return tree.ids(tree.children(tree.find(id)));
}

// The sweeps give every handle what the walks from it, or down from the
// roots, give.
void expectSweepsAgree(const WorkingTree& tree) {
    // topAncestors covers every handle in one pass, so its size is asserted against handleCount
    // before it is indexed.
    std::vector<WorkingTree::Handle> tops = tree.topAncestors();
    ASSERT_EQ(tops.size(), tree.handleCount());
    for (WorkingTree::Handle node = 0; node < tree.handleCount(); ++node) {
        EXPECT_EQ(tops[node], tree.topAncestor(node)) << node;
    }
    // Only roots "1" and "2" are swept, so nodes under any other root stay false in both vectors.
    std::array<WorkingTree::Handle, 2> roots{tree.find("1"), tree.find("2")};
    std::vector<bool> walked(tree.handleCount(), false);
    for (WorkingTree::Handle root : roots) {
        // descendants leaves the root itself out, so each root stays false here unless another
        // root reaches it, which is what below must match.
        for (WorkingTree::Handle node : tree.descendants(root)) walked[node] = true;
    }
    EXPECT_EQ(tree.below(roots), walked);
}

TEST(WorkingTreeTest, BuildsEveryRootInPreOrder) {
    WorkingTree tree = sampleTree();
    // Pre-order lists folder A before its children x and y, and the root "1" itself is not listed.
    EXPECT_EQ(tree.ids(tree.descendants(tree.find("1"))), (std::vector<std::string>{"a", "b", "c", "A", "x", "y"}));
    EXPECT_EQ(tree.parent(tree.find("x")), tree.find("A"));
    EXPECT_EQ(tree.parent(tree.find("1")), WorkingTree::none);
    EXPECT_TRUE(tree.isFolder(tree.find("A")));
    EXPECT_FALSE(tree.isFolder(tree.find("x")));
    // url gives a TextID into the tree's text table, so the string is read back through texts().
    EXPECT_EQ(tree.texts().text(tree.url(tree.find("x"))), "https://x.test/");
    // A third root "3" exists in the profile, while an unknown id maps to none.
    EXPECT_NE(tree.find("3"), WorkingTree::none);
    EXPECT_EQ(tree.find("nope"), WorkingTree::none);
}

// One move: node goes into parent beside sibling (empty means no sibling), result is the index
// move should return or nullopt, and bar is the bar's child ids afterwards.
struct MoveCase {
    const char* name;
    std::string node;
    std::string parent;
    Position::Kind kind;
    std::string sibling;
    std::optional<int> result;
    std::vector<std::string> bar;
};

class WorkingTreeMoveTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(WorkingTreeMoveTest, GivesTheIndexTheBrowserExpects) {
    const MoveCase& c = GetParam();
    WorkingTree tree = sampleTree();
    // An empty sibling name becomes none, as the atEnd cases need.
    Position position{c.kind, c.sibling.empty() ? WorkingTree::none : tree.find(c.sibling)};
    // The expected index counts slots in the parent's list before the node leaves it: a (at 0)
    // after A (at 3) gives 4, although a ends at position 3.
    EXPECT_EQ(tree.move(tree.find(c.node), tree.find(c.parent), position), c.result);
    EXPECT_EQ(childIDs(tree, "1"), c.bar);
}

// No-op moves (b after a, b before c) and moves of a root, into itself or into its own child give
// nullopt and leave the bar unchanged. A sibling outside the target parent counts as the end: c
// after x into empty "2" gives 0, and a before b into A, which has two children, gives 2.
INSTANTIATE_TEST_SUITE_P(
    Moves, WorkingTreeMoveTest,
    ::testing::Values(
        MoveCase{"FirstAfterLast", "a", "1", Position::Kind::after, "A", 4, {"b", "c", "A", "a"}},
        MoveCase{"LastBeforeFirst", "A", "1", Position::Kind::before, "a", 0, {"A", "a", "b", "c"}},
        MoveCase{"FirstAfterThird", "a", "1", Position::Kind::after, "c", 3, {"b", "c", "a", "A"}},
        MoveCase{"OntoItsOwnPlace", "b", "1", Position::Kind::after, "a", std::nullopt, {"a", "b", "c", "A"}},
        MoveCase{"BeforeItsNextSibling", "b", "1", Position::Kind::before, "c", std::nullopt, {"a", "b", "c", "A"}},
        MoveCase{"IntoAnotherFolder", "b", "A", Position::Kind::before, "y", 1, {"a", "c", "A"}},
        MoveCase{"AfterASiblingElsewhere", "c", "2", Position::Kind::after, "x", 0, {"a", "b", "A"}},
        MoveCase{"BeforeASiblingElsewhere", "a", "A", Position::Kind::before, "b", 2, {"b", "c", "A"}},
        MoveCase{"ARoot", "1", "2", Position::Kind::atEnd, "", std::nullopt, {"a", "b", "c", "A"}},
        MoveCase{"IntoItself", "A", "A", Position::Kind::atEnd, "", std::nullopt, {"a", "b", "c", "A"}},
        MoveCase{"IntoItsOwnChild", "A", "x", Position::Kind::atEnd, "", std::nullopt, {"a", "b", "c", "A"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WorkingTreeTest, MovesWithinThreeChildren) {
    WorkingTree tree(profile({B("a", "a", "u:a"), B("b", "b", "u:b"), B("c", "c", "u:c")}).roots);
    // c sits at 2 in a,b,c, so after c gives 3 even though a lands at 2.
    EXPECT_EQ(tree.move(tree.find("a"), tree.find("1"), Position::after(tree.find("c"))), 3);
    EXPECT_EQ(childIDs(tree, "1"), (std::vector<std::string>{"b", "c", "a"}));
    // b is now at 0 in b,c,a, so before b gives 0; a moving backwards is not shifted by its own
    // old slot.
    EXPECT_EQ(tree.move(tree.find("a"), tree.find("1"), Position::before(tree.find("b"))), 0);
    EXPECT_EQ(childIDs(tree, "1"), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(WorkingTreeTest, TargetIndexCountsAMissingSiblingAsTheEnd) {
    WorkingTree tree = sampleTree();
    WorkingTree::Handle bar = tree.find("1");
    // b is at 1 in a,b,c,A: after it gives 2, before it gives 1.
    EXPECT_EQ(tree.targetIndex(Position::after(tree.find("b")), bar), 2);
    EXPECT_EQ(tree.targetIndex(Position::before(tree.find("b")), bar), 1);
    // x lives in A, not the bar, so either side of it falls back to the bar's child count, 4.
    EXPECT_EQ(tree.targetIndex(Position::before(tree.find("x")), bar), 4);
    EXPECT_EQ(tree.targetIndex(Position::after(tree.find("x")), bar), 4);
    EXPECT_EQ(tree.targetIndex(Position::atEnd(), tree.find("2")), 0);
    // With no parent the end is 0.
    EXPECT_EQ(tree.targetIndex(Position::atEnd(), WorkingTree::none), 0);
    EXPECT_EQ(tree.indexInParent(tree.find("y")), 1);
    // A root has no parent list, so it has no index.
    EXPECT_EQ(tree.indexInParent(tree.find("1")), std::nullopt);
}

TEST(WorkingTreeTest, UpdatesOnlyWhatIsGiven) {
    WorkingTree tree = sampleTree();
    WorkingTree::Handle x = tree.find("x");
    TextID url = tree.url(x);
    // update takes an optional title and url; nullopt keeps the current value, so only the title
    // changes here.
    tree.update(x, tree.texts().id("new"), std::nullopt);
    EXPECT_EQ(tree.texts().text(tree.title(x)), "new");
    EXPECT_EQ(tree.url(x), url);
    // With both absent nothing changes.
    tree.update(x, std::nullopt, std::nullopt);
    EXPECT_EQ(tree.texts().text(tree.title(x)), "new");
}

// Plain decimal ids are found by number, the rest by text: "07" and "7" are
// two ids, a number too large for the table by number is found as a text,
// and an added node takes the id from the node built with it.
TEST(WorkingTreeTest, FindsNumberedAndTextIdsAlike) {
    WorkingTree tree(profile({B("7", "seven", "u:7"), B("07", "leading zero", "u:07"),
                              B("123456789012", "large", "u:l"), B("0", "zero", "u:0"), B("-3", "sign", "u:s"),
                              F("9", "folder", {B("x", "x", "u:x")})})
                         .roots);
    for (std::string id : {"7", "07", "123456789012", "0", "-3", "9", "x"}) {
        WorkingTree::Handle node = tree.find(id);
        ASSERT_NE(node, WorkingTree::none) << id;
        EXPECT_EQ(tree.id(node), id);
    }
    EXPECT_EQ(tree.texts().text(tree.title(tree.find("07"))), "leading zero");
    EXPECT_EQ(tree.parent(tree.find("x")), tree.find("9"));
    // None of these equals a built id exactly: lookups do not normalise zeros, signs or spaces,
    // and the 13-digit id differs from the 12-digit one.
    for (std::string id : {"8", "007", "+7", "7 ", "1234567890123"}) EXPECT_EQ(tree.find(id), WorkingTree::none) << id;

    // The copy must be independent: adding to it leaves the original's lookups as they were.
    WorkingTree copy = tree;
    WorkingTree::Handle built = tree.find("7");
    // A second "7" at index 0 of folder 9 gets a new handle, which find then returns for "7" in
    // the copy.
    WorkingTree::Handle added = copy.add("7", TextTable::empty, noText, copy.find("9"), 0);
    EXPECT_NE(added, built);
    EXPECT_EQ(copy.find("7"), added);
    EXPECT_EQ(tree.find("7"), built);
    // Index 1 counts the just-added 7, so the order becomes 7, 5, x.
    WorkingTree::Handle fresh = copy.add("5", TextTable::empty, noText, copy.find("9"), 1);
    EXPECT_EQ(copy.find("5"), fresh);
    EXPECT_EQ(copy.id(fresh), "5");
    EXPECT_EQ(tree.find("5"), WorkingTree::none);
    EXPECT_EQ(childIDs(copy, "9"), (std::vector<std::string>{"7", "5", "x"}));
}

TEST(WorkingTreeTest, RemovesAWholeSubtree) {
    WorkingTree tree = sampleTree();
    // Removing folder A also drops x and y from lookup, and A from the bar's list.
    tree.remove(tree.find("A"));
    EXPECT_EQ(tree.find("A"), WorkingTree::none);
    EXPECT_EQ(tree.find("x"), WorkingTree::none);
    EXPECT_EQ(childIDs(tree, "1"), (std::vector<std::string>{"a", "b", "c"}));
    // Removing none is accepted and changes nothing.
    tree.remove(WorkingTree::none);
    EXPECT_EQ(childIDs(tree, "1"), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(WorkingTreeTest, AncestorsAndDepth) {
    // The chain is 1, A, B, x, so x is three levels below the root.
    WorkingTree tree(profile({F("A", "A", {F("B", "B", {B("x", "x", "u:x")})})}).roots);
    EXPECT_EQ(tree.topAncestor(tree.find("x")), tree.find("1"));
    EXPECT_EQ(tree.topAncestor(tree.find("1")), tree.find("1"));
    EXPECT_EQ(tree.depth(tree.find("1")), 0);
    EXPECT_EQ(tree.depth(tree.find("A")), 1);
    EXPECT_EQ(tree.depth(tree.find("x")), 3);
    EXPECT_EQ(tree.depth(WorkingTree::none), 0);
    expectSweepsAgree(tree);
    // A removed parent ends the walk and is counted.
    WorkingTree::Handle x = tree.find("x");
    WorkingTree::Handle b = tree.find("B");
    // Removing A also removes B and x; x is then inserted back under the removed handle B.
    tree.remove(tree.find("A"));
    tree.insert(B("x", "x", "u:x"), b);
    EXPECT_EQ(tree.depth(tree.find("x")), 1);
    EXPECT_EQ(tree.topAncestor(tree.find("x")), b);
    // The re-inserted id gets the handle it had before removal.
    EXPECT_EQ(tree.find("x"), x);
    expectSweepsAgree(tree);
}

TEST(WorkingTreeTest, RepeatedIdsThatLoopEndEveryWalk) {
    // A holds B, which holds a second "A": the later A replaces the earlier,
    // so A's parent is B and B's parent is A.
    WorkingTree tree(profile({F("A", "A", {F("B", "B", {F("A", "again", {B("x", "x", "u:x")})})})}).roots);
    WorkingTree::Handle a = tree.find("A");
    WorkingTree::Handle b = tree.find("B");
    EXPECT_EQ(tree.parent(a), b);
    EXPECT_EQ(tree.parent(b), a);
    // Walks up from x reach the A–B loop and give none rather than a root.
    EXPECT_EQ(tree.topAncestor(tree.find("x")), WorkingTree::none);
    EXPECT_EQ(tree.topAncestor(a), WorkingTree::none);
    // The depth walk ends despite the loop; only an upper bound is checked.
    EXPECT_LE(tree.depth(tree.find("x")), 4);
    expectSweepsAgree(tree);
    // The pre-order walk from root "1" reaches nothing.
    EXPECT_EQ(tree.ids(tree.descendants(tree.find("1"))), std::vector<std::string>{});
    // Moving B under x, which hangs below the loop, is refused.
    EXPECT_EQ(tree.move(b, tree.find("x"), Position::atEnd()), std::nullopt);
}

TEST(WorkingTreeTest, ARepeatedIdLeavesTheEarlierChildrenUnlisted) {
    // The later "A" takes the handle: x still names A as its parent, but no
    // list holds it.
    WorkingTree tree(profile({F("A", "A", {B("x", "x", "u:x")}), B("A", "again", "u:a")}).roots);
    EXPECT_TRUE(tree.contains(tree.find("x")));
    EXPECT_FALSE(tree.isListed(tree.find("x")));
    // The walk reaches only the later A, a bookmark with no children, so x is never visited.
    EXPECT_EQ(tree.ids(tree.descendants(tree.find("1"))), std::vector<std::string>{"A"});
    expectSweepsAgree(tree);
}

// Creations and moves replayed in the browser give the children the tree holds.
TEST(WorkingTreeTest, IndicesAgreeWithTheBrowser) {
    // A fixed seed makes the 600 steps the same on every run, so a failure can be replayed.
    std::mt19937 random(7);
    // below draws from [0, bound). The callers keep bound positive: siblings are indexed only when
    // non-empty, and nodes only once 20 exist.
    auto below = [&](std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random); };
    FakeBrowser browser(FakeBrowser::emptyProfile());
    WorkingTree tree(FakeBrowser::emptyProfile().roots);
    // Candidate parents: the two roots, then each created folder in creation order.
    std::vector<WorkingTree::Handle> folders{tree.find("1"), tree.find("2")};
    std::vector<WorkingTree::Handle> nodes;
    // Maps each tree id ("n" plus the step) to the id the browser assigned.
    std::map<std::string, std::string> created;
    // The browser's id of a node of the tree.
    auto parentID = [&](WorkingTree::Handle node) {
        const std::string& id = tree.id(node);
        // Roots are never in created, so they keep their own ids.
        return created.count(id) > 0 ? created.at(id) : id;
    };
    for (int step = 0; step < 600; ++step) {
        WorkingTree::Handle folder = folders[below(folders.size())];
        std::vector<WorkingTree::Handle> siblings = tree.children(folder);
        // The position is the folder's end a quarter of the time or when it is empty; otherwise it
        // is before or after a random child, half each.
        Position position = siblings.empty() || below(4) == 0 ? Position::atEnd()
                            : below(2) == 0 ? Position::after(siblings[below(siblings.size())])
                                            : Position::before(siblings[below(siblings.size())]);
        // The first 20 steps always create; after that, one step in three does.
        if (nodes.size() < 20 || below(3) == 0) {
            std::string ref = "n" + std::to_string(step);
            // The index comes from the tree before the node is added, so both sides insert at the
            // same slot.
            int index = tree.targetIndex(position, folder);
            bool isFolder = below(3) == 0;
            ApplyResult result = browser.apply({ChromeOperation::create(
                ref, ChromeNodeRef::existing(parentID(folder)), index, ref,
                isFolder ? std::nullopt : std::optional<std::string>("u:" + ref))});
            ASSERT_FALSE(result.failure);
            created[ref] = result.created.at(ref);
            // Folders get noText for their url.
            WorkingTree::Handle node = tree.add(ref, tree.texts().id(ref), isFolder ? noText : tree.texts().id("u:" + ref),
                                                folder, index);
            nodes.push_back(node);
            if (isFolder) folders.push_back(node);
        } else {
            WorkingTree::Handle node = nodes[below(nodes.size())];
            // Only moves the tree accepts are sent. A no-op, or a folder moved under itself,
            // returns nullopt and leaves both sides untouched.
            if (std::optional<int> index = tree.move(node, folder, position)) {
                ApplyResult result = browser.apply(
                    {ChromeOperation::move(parentID(node), ChromeNodeRef::existing(parentID(folder)), *index)});
                ASSERT_FALSE(result.failure) << *result.failure;
            }
        }
    }
    ChromeBookmarks applied = browser.tree();
    TextMap<const BookmarkNode*> browserNodes = nodesByID(applied);
    // Every folder, roots included, must list its children in the same order in the tree and the
    // browser.
    for (WorkingTree::Handle folder : folders) {
        std::vector<std::string> expected;
        for (WorkingTree::Handle child : tree.children(folder)) expected.push_back(parentID(child));
        const BookmarkNode* node = browserNodes.at(parentID(folder));
        std::vector<std::string> actual;
        for (const BookmarkNode& child : node->children) actual.push_back(child.id);
        EXPECT_EQ(actual, expected);
    }
    expectSweepsAgree(tree);
    // k starts at 2, past the two roots, so the roots are never removed; the sweeps are checked
    // again afterwards.
    for (std::size_t k = 2; k < folders.size(); k += 3) tree.remove(folders[k]);
    expectSweepsAgree(tree);
}

}  // namespace
}  // namespace quendral::testing
