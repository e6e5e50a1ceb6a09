/*
 * Tests the bookmark node model and the small types built on it. It covers JSON reading and
 * writing of nodes through a parse, build and write round trip, equality under Unicode canonical
 * equivalence, and copying, comparing and destroying very deep trees. It also covers counting
 * below root containers, line-break handling in titles, and profile root records with their folder
 * type and syncing flag.
 */
#include "core/model/bookmark_node.h"

#include <gtest/gtest.h>

#include "core/model/bookmark_stats.h"
#include "core/model/chrome_bookmarks.h"
#include "core/model/chrome_text.h"
#include "core/support/json_reader.h"
#include "core/support/json_writer.h"

namespace quendral {
namespace {

// Parses the text, builds a node and writes it back, so the result is the node's canonical JSON,
// with fixed key order and absent keys left out.
std::string roundTrip(const std::string& text) {
    return json::write(BookmarkNode::fromJson(json::parse(text)).toJson());
}

TEST(BookmarkNode, JsonFormsReadAndWrite) {
    // Each pair is input then expected output. Keys are written as id, title, url, dateAdded,
    // children, and a missing title is written as empty. A node without a url writes children even
    // when there are none, and a whole-number date such as 1700000000000 comes back as
    // 1700000000000.0.
    const std::pair<std::string, std::string> cases[] = {
        // Only an id: a folder with an empty title and no children.
        {R"({"id":"1"})", R"({"id":"1","title":"","children":[]})"},
        // Nulls read as absent; unknown keys are ignored.
        {R"({"id":"1","title":null,"url":null,"dateAdded":null,"children":null,"extra":[1]})",
         R"({"id":"1","title":"","children":[]})"},
        // A bookmark never writes its children.
        {R"({"children":[{"id":"3"}],"url":"https://a.example/x","id":"2","title":"A"})",
         R"({"id":"2","title":"A","url":"https://a.example/x"})"},
        // Dates stay numbers, integral or not.
        {R"({"id":"4","dateAdded":1700000000000,"children":[{"id":"5","url":"u","dateAdded":1.5}]})",
         R"({"id":"4","title":"","dateAdded":1700000000000.0,"children":[{"id":"5","title":"","url":"u","dateAdded":1.5}]})"},
    };
    for (const auto& [input, output] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(roundTrip(input), output);
    }
}

TEST(BookmarkNode, ReadingFailsOnMissingIdOrWrongTypes) {
    // Each input must throw JsonReadError: no id or a non-string id, a field of the wrong type, a
    // child without an id (checked below the top level), or an array instead of an object.
    for (const char* text : {R"({})", R"({"id":null})", R"({"id":1})", R"({"id":"1","title":5})",
                             R"({"id":"1","url":false})", R"({"id":"1","children":{}})",
                             R"({"id":"1","children":[{"title":"no id"}]})", R"({"id":"1","dateAdded":"5"})",
                             R"([])"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(BookmarkNode::fromJson(json::parse(text)), json::JsonReadError);
    }
}

// The same title precomposed (U+00E9) and decomposed (e then U+0301) compares equal, while
// dateAdded and the child list still take part in equality.
TEST(BookmarkNode, EqualityFollowsCanonicalEquivalence) {
    auto a = BookmarkNode::folder("1", "Caf\xC3\xA9", {BookmarkNode::bookmark("2", "x", "https://a.example/")});
    auto b = BookmarkNode::folder("1", "Cafe\xCC\x81", {BookmarkNode::bookmark("2", "x", "https://a.example/")});
    EXPECT_EQ(a, b);
    b.children[0].dateAdded = 1;
    EXPECT_NE(a, b);
    b.children[0].dateAdded.reset();
    b.children.push_back(BookmarkNode::folder("3", ""));
    EXPECT_NE(a, b);
    // A folder and a bookmark with an empty url differ, because an empty url is still a url.
    EXPECT_NE(BookmarkNode::folder("1", ""), BookmarkNode::bookmark("1", "", ""));
}

TEST(BookmarkNode, DeepTreesCopyCompareAndDestroyWithoutRecursion) {
    BookmarkNode root = BookmarkNode::folder("0", "root");
    BookmarkNode* tip = &root;
    // The chain holds 199999 folders below the root. A recursive copy, comparison or destructor
    // would exhaust the stack at this depth.
    for (int i = 1; i < 200000; ++i) {
        tip->children.push_back(BookmarkNode::folder(std::to_string(i), "f"));
        tip = &tip->children.back();
    }
    BookmarkNode copy = root;
    EXPECT_EQ(copy, root);
    // Assigns from the node's own child. The child has to be taken out before the old children are
    // destroyed, or it would be read after being freed.
    copy = std::move(copy.children[0]);  // a node taking its own child's place
    EXPECT_EQ(copy.id, "1");
}

TEST(BookmarkNode, DeepJsonIsRejected) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += R"({"id":"x","children":[)";
    for (int i = 0; i < 100000; ++i) deep += "]}";
    // 100000 nested objects: either json::parse or fromJson must throw JsonReadError rather than
    // recurse this deep.
    EXPECT_THROW(BookmarkNode::fromJson(json::parse(deep)), json::JsonReadError);
}

TEST(BookmarkStats, CountsBelowTheContainers) {
    auto tree = std::vector<BookmarkNode>{
        BookmarkNode::folder("c", "", {BookmarkNode::bookmark("a", "A", "u"),
                                        BookmarkNode::folder("f", "F", {BookmarkNode::bookmark("b", "B", "u")})}),
    };
    // The outer folder is the container and is not counted itself, so the figures come from a, f
    // and b below it. An empty container gives all zeros.
    EXPECT_EQ(BookmarkStats::fromContainers(tree), (BookmarkStats{2, 1, 2}));
    EXPECT_EQ(BookmarkStats::fromContainers(std::vector<BookmarkNode>{BookmarkNode::folder("e", "")}),
              (BookmarkStats{0, 0, 0}));
    // A bookmark's own children are not walked, so the hidden folder below it is not counted.
    BookmarkNode bookmarkWithChildren = BookmarkNode::bookmark("b", "", "u");
    bookmarkWithChildren.children.push_back(BookmarkNode::folder("hidden", ""));
    EXPECT_EQ(BookmarkStats::fromContainers(
                  std::vector<BookmarkNode>{BookmarkNode::folder("c", "", {bookmarkWithChildren})}),
              (BookmarkStats{1, 0, 1}));
}

TEST(ChromeText, TitleReplacesLineBreaksScalarByScalar) {
    // Each line-break scalar becomes one space, so CR LF gives two spaces. Tab, U+2028 and U+2029
    // also become spaces, while vertical tab, form feed and U+0085 stay as they are.
    const std::pair<std::string, std::string> cases[] = {
        {"a\r\nb", "a  b"},
        {"a\tb", "a b"},
        {"a\xE2\x80\xA8" "b\xE2\x80\xA9", "a b "},
        {"\v\f\xC2\x85", "\v\f\xC2\x85"},
        {"", ""},
        {" x ", " x "},
    };
    for (const auto& [input, output] : cases) EXPECT_EQ(ChromeText::title(input), output);
}

// Builds a root record that wraps an empty folder with the given id, an optional folder type and
// an optional syncing flag.
ChromeBookmarks::Root root(const char* id, std::optional<std::string> type, std::optional<bool> syncing) {
    return {BookmarkNode::folder(id, ""), std::move(type), syncing};
}

TEST(ChromeBookmarks, RootChoosesTheFirstSyncingRootOfTheType) {
    struct Case {
        std::vector<ChromeBookmarks::Root> roots;
        const char* expected;
    };
    // Among roots whose type matches exactly, the first with syncing true wins; otherwise the
    // first of that type wins. 'Other' misses because case matters, a root without a type never
    // matches, and a syncing root of another type is ignored.
    const Case cases[] = {
        {{root("a", "other", std::nullopt), root("b", "other", true)}, "b"},
        {{root("a", "other", false), root("b", "other", std::nullopt)}, "a"},
        {{root("a", "Other", true), root("b", std::nullopt, true)}, nullptr},
        {{root("a", "bookmarks-bar", true), root("b", "other", false)}, "b"},
    };
    for (const auto& c : cases) {
        const ChromeBookmarks bookmarks{c.roots};
        const auto* chosen = bookmarks.root(ChromeFolderType::other);
        if (c.expected == nullptr) {
            EXPECT_EQ(chosen, nullptr);
        } else {
            ASSERT_NE(chosen, nullptr);
            EXPECT_EQ(chosen->folder.id, c.expected);
        }
    }
}

TEST(ChromeBookmarks, RootsCarryTheirOwnKeysBesideTheFolder) {
    // The root keys sit beside the folder's own keys and are written back only when present, so
    // this text round-trips byte for byte.
    const std::string text =
        R"({"roots":[{"id":"1","title":"Bar","children":[],"folderType":"other","syncing":false},)"
        R"({"id":"2","title":"","children":[],"folderType":"reading-list"},{"id":"3","title":"","children":[]}]})";
    auto bookmarks = ChromeBookmarks::fromJson(json::parse(text));
    ASSERT_EQ(bookmarks.roots.size(), 3u);
    EXPECT_EQ(bookmarks.roots[0].syncing, false);
    EXPECT_EQ(bookmarks.roots[1].folderType, "reading-list");
    EXPECT_EQ(json::write(bookmarks.toJson()), text);
    // A null roots value or a non-boolean syncing flag is a read error.
    EXPECT_THROW(ChromeBookmarks::fromJson(json::parse(R"({"roots":null})")), json::JsonReadError);
    EXPECT_THROW(ChromeBookmarks::fromJson(json::parse(R"({"roots":[{"id":"1","syncing":"yes"}]})")),
                 json::JsonReadError);
}

// fromRawValue is a case-sensitive lookup that returns nullopt on a miss. fromJson throws instead,
// both for an unknown string and for a non-string.
TEST(ChromeFolderType, RawValues) {
    EXPECT_EQ(ChromeFolderTypes::fromRawValue("bookmarks-bar"), ChromeFolderType::bookmarksBar);
    EXPECT_EQ(ChromeFolderTypes::fromRawValue("Other"), std::nullopt);
    EXPECT_EQ(ChromeFolderTypes::fromJson(json::Value("mobile")), ChromeFolderType::mobile);
    EXPECT_THROW(ChromeFolderTypes::fromJson(json::Value("trash")), json::JsonReadError);
    EXPECT_THROW(ChromeFolderTypes::fromJson(json::Value(1)), json::JsonReadError);
}

}  // namespace
}  // namespace quendral
