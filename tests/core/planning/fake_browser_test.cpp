/*
 * Tests FakeBrowser, which holds a ChromeBookmarks profile and applies lists of create, move,
 * update and remove operations to it. Each apply call reports how many operations completed, the
 * first failure message, the real ids given to client references, the nodes as written and the
 * folders it skipped. A later call resolves created references through the map an earlier call
 * returned. The cases fix how ids are numbered, how move indices are counted, the failure
 * messages, and when a folder with children is removed.
 */
#include "tests/support/fake_browser.h"

#include <gtest/gtest.h>

namespace quendral::testing {
namespace {

using Op = ChromeOperation;
using Ref = ChromeNodeRef;

// Bar "1" holds a, b, c; Other "2" holds folder F ("10") with x ("11"); mobile "3" is empty.
ChromeBookmarks sample() {
    ChromeBookmarks profile = FakeBrowser::emptyProfile();
    profile.roots[0].folder.children = {BookmarkNode::bookmark("4", "a", "https://a.test/"),
                                        BookmarkNode::bookmark("5", "b", "https://b.test/"),
                                        BookmarkNode::bookmark("6", "c", "https://c.test/")};
    profile.roots[1].folder.children = {
        BookmarkNode::folder("10", "F", {BookmarkNode::bookmark("11", "x", "https://x.test/")})};
    return profile;
}

// Lists the ids of one root's direct children in order; root 0 is the bar and root 1 is Other.
std::vector<std::string> childIDs(const ChromeBookmarks& tree, std::size_t root) {
    std::vector<std::string> ids;
    for (const BookmarkNode& child : tree.roots[root].folder.children) ids.push_back(child.id);
    return ids;
}

TEST(FakeBrowserTest, CreatesWithGrowingIdsCanonicalURLsAndDates) {
    double now = 5000;
    // The clock lambda returns now and then increments it, so the first create is dated 5000 and
    // the second 5001, as the written entry for "13" shows.
    FakeBrowser browser(sample(), testCanonicalURL, [&] { return now++; });
    ApplyResult result = browser.apply({
        Op::create("new-1", Ref::existing("2"), 1, "Folder"),
        Op::create("new-2", Ref::created("new-1"), 0, "Page", "HTTPS://Example.TEST"),
    });
    EXPECT_EQ(result.completed, 2);
    EXPECT_FALSE(result.failure);
    // New ids continue after the highest existing one, "11". So "new-1" gets "12", and "new-2",
    // created inside it, gets "13"; lastID reports that highest id.
    EXPECT_EQ(result.created, (std::map<std::string, std::string>{{"new-1", "12"}, {"new-2", "13"}}));
    // written is keyed by real id and holds the URL after testCanonicalURL, with scheme and host
    // lowercased and a trailing slash added.
    EXPECT_EQ(result.written.at("13"), (WrittenNode{"Page", "https://example.test/", 5001}));
    ChromeBookmarks tree = browser.tree();
    // Index 1 in Other, which held one child, puts the new folder after "10".
    EXPECT_EQ(childIDs(tree, 1), (std::vector<std::string>{"10", "12"}));
    EXPECT_EQ(tree.roots[1].folder.children[1].children.at(0).url, "https://example.test/");
    EXPECT_EQ(browser.lastID(), 13);
}

TEST(FakeBrowserTest, RefsNameNodesOfEarlierRequests) {
    FakeBrowser browser(sample());
    ApplyResult first = browser.apply({Op::create("new-1", Ref::existing("1"), 3, "Folder")});
    // Passing first.created lets Ref::created("new-1") in a second call find the folder the first
    // call made; an unresolved reference fails, as the UnknownRef case shows.
    ApplyResult second =
        browser.apply({Op::create("new-2", Ref::created("new-1"), 0, "x", "https://y.test/")}, first.created);
    EXPECT_EQ(second.completed, 1);
    // Index 3 in a bar of three children appends the folder at the end.
    EXPECT_EQ(browser.tree().roots[0].folder.children[3].children.at(0).id, second.created.at("new-2"));
}

struct MoveCase {
    const char* name;
    std::string id;
    std::string parent;
    int index;
    std::vector<std::string> bar;    // the bar's children afterwards
    std::vector<std::string> other;  // Other's children afterwards
};

class FakeBrowserMoveTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(FakeBrowserMoveTest, CountsTheIndexWithTheNodeInItsOldPlace) {
    const MoveCase& c = GetParam();
    FakeBrowser browser(sample());
    // The index is counted with the node still in its old place. Moving "4" to index 3 in a
    // three-child bar puts it last, and moving "5" to index 1 or 2 leaves it where it is.
    ApplyResult result = browser.apply({Op::move(c.id, Ref::existing(c.parent), c.index)});
    // gtest evaluates the streamed message only when the assertion fails, so *result.failure is
    // read only when failure is set.
    ASSERT_FALSE(result.failure) << *result.failure;
    ChromeBookmarks tree = browser.tree();
    EXPECT_EQ(childIDs(tree, 0), c.bar);
    EXPECT_EQ(childIDs(tree, 1), c.other);
}

// The bar starts as 4, 5, 6 and Other as 10; the final lambda makes each case's name the test's
// name.
INSTANTIATE_TEST_SUITE_P(
    Moves, FakeBrowserMoveTest,
    ::testing::Values(MoveCase{"FirstToEnd", "4", "1", 3, {"5", "6", "4"}, {"10"}},
                      MoveCase{"LastToFront", "6", "1", 0, {"6", "4", "5"}, {"10"}},
                      MoveCase{"OntoItself", "5", "1", 1, {"4", "5", "6"}, {"10"}},
                      MoveCase{"JustAfterItself", "5", "1", 2, {"4", "5", "6"}, {"10"}},
                      MoveCase{"OneFurther", "4", "1", 2, {"5", "4", "6"}, {"10"}},
                      MoveCase{"IntoAnotherFolder", "5", "2", 0, {"4", "6"}, {"5", "10"}},
                      MoveCase{"ToTheEndOfAnotherFolder", "10", "1", 3, {"4", "5", "6", "10"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    std::vector<ChromeOperation> operations;
    // Operations applied before the failing one.
    int completed;
    std::string failure;
};

class FakeBrowserFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FakeBrowserFailureTest, StopsAtTheFirstFailingOperation) {
    const FailureCase& c = GetParam();
    FakeBrowser browser(sample(), testCanonicalURL);
    // apply stops at the first failing operation, so nothing after it runs and completed counts
    // only the operations before it.
    ApplyResult result = browser.apply(c.operations);
    EXPECT_EQ(result.completed, c.completed);
    EXPECT_EQ(result.failure, c.failure);
}

// In MoveIndexPastTheEnd the update succeeds, so completed is 1, and index 2 fails because Other's
// single child leaves only 0 and 1 valid. In CreateIndexPastTheEnd, index 4 fails against a bar of
// three children.
INSTANTIATE_TEST_SUITE_P(
    Failures, FakeBrowserFailureTest,
    ::testing::Values(
        FailureCase{"CreateIndexPastTheEnd", {Op::create("new-1", Ref::existing("1"), 4, "t")}, 0,
                    "Index out of bounds."},
        FailureCase{"MoveIndexPastTheEnd",
                    {Op::update("4", "A", std::nullopt), Op::move("5", Ref::existing("2"), 2)},
                    1,
                    "Index out of bounds."},
        FailureCase{"InvalidURL", {Op::create("new-1", Ref::existing("1"), 0, "t", "no url")}, 0, "Invalid URL."},
        FailureCase{"UnknownRef", {Op::create("new-1", Ref::created("new-9"), 0, "t")}, 0,
                    "Unknown client reference new-9."},
        FailureCase{"MissingNode", {Op::remove("99", false)}, 0, "Can't find bookmark for id."},
        FailureCase{"Root", {Op::move("1", Ref::existing("2"), 0)}, 0, "Can't modify the root bookmark folders."},
        FailureCase{"IntoItsOwnFolder", {Op::move("10", Ref::existing("10"), 0)}, 0,
                    "Can't move a folder into its own descendant."},
        FailureCase{"IntoABookmark", {Op::move("4", Ref::existing("5"), 0)}, 0,
                    "Parameter 'parentId' does not specify a folder."},
        FailureCase{"NonEmptyFolderAsBookmark", {Op::remove("10", false)}, 0,
                    "Can't remove non-empty folder (use recursive to force)."},
        FailureCase{"URLOfAFolder", {Op::update("10", std::nullopt, "https://z.test/")}, 0,
                    "Can't set URL of a bookmark folder."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FakeBrowserTest, RemovesAFolderOnlyWhenItHoldsNothingUnexpected) {
    FakeBrowser browser(sample());
    // With recursive set and no expected ids, "10" holds the unexpected "11". The remove is
    // therefore skipped rather than failed: it still counts as completed and "11" stays.
    ApplyResult skipped = browser.apply({Op::remove("10", true, {})});
    EXPECT_EQ(skipped.completed, 1);
    EXPECT_EQ(skipped.skipped, std::vector<std::string>{"10"});
    EXPECT_TRUE(browser.contains("11"));

    // "11" is now expected, so "10" goes with its subtree; an expected id such as "77" that isn't
    // there does no harm. The bookmark "4" needs no recursion.
    ApplyResult removed = browser.apply({Op::remove("10", true, {"11", "77"}), Op::remove("4", false)});
    EXPECT_EQ(removed.completed, 2);
    EXPECT_TRUE(removed.skipped.empty());
    EXPECT_FALSE(browser.contains("10"));
    EXPECT_FALSE(browser.contains("11"));
    EXPECT_EQ(childIDs(browser.tree(), 0), (std::vector<std::string>{"5", "6"}));
}

TEST(FakeBrowserTest, UpdatesOnlyTheGivenFields) {
    FakeBrowser browser(sample(), testCanonicalURL);
    ApplyResult result =
        browser.apply({Op::update("4", std::nullopt, "HTTPS://New.TEST"), Op::update("5", "B", std::nullopt)});
    EXPECT_EQ(result.written.at("4"), (WrittenNode{"a", "https://new.test/", std::nullopt}));
    ChromeBookmarks tree = browser.tree();
    EXPECT_EQ(tree.roots[0].folder.children[0].title, "a");
    EXPECT_EQ(tree.roots[0].folder.children[1].title, "B");
    EXPECT_EQ(tree.roots[0].folder.children[1].url, "https://b.test/");
}

TEST(FakeBrowserTest, RejectsDuplicateIds) {
    ChromeBookmarks profile = FakeBrowser::emptyProfile();
    profile.roots[0].folder.children = {BookmarkNode::folder("2", "again")};
    // "2" is already the id of a root folder, so the constructor throws on the duplicate.
    EXPECT_THROW(FakeBrowser{profile}, std::invalid_argument);
}

TEST(FakeBrowserTest, CanonicalFormOfTestURLs) {
    // testCanonicalURL lowercases scheme and host and adds "/" for an empty path. It keeps the
    // case of path and query, and returns nullopt when there is no scheme.
    EXPECT_EQ(testCanonicalURL("HTTP://Example.COM"), "http://example.com/");
    EXPECT_EQ(testCanonicalURL("https://Example.com/Path?Q"), "https://example.com/Path?Q");
    EXPECT_EQ(testCanonicalURL("https://example.com/"), "https://example.com/");
    EXPECT_EQ(testCanonicalURL("example.com"), std::nullopt);
}

}  // namespace
}  // namespace quendral::testing
