/*
 * Tests WriterMarker, which builds the title of a marker folder ("Quendral · name (id)") and reads
 * it back, tells marker folders from other nodes, gathers the subtrees under them and lists a
 * folder's markers in a fixed order. The parse cases pin down which spellings of a title are
 * accepted and what name and id each gives back. The ordering tests fix how dated and undated
 * markers sort, including ids whose comparisons form a cycle, which must still sort the same way
 * on each call.
 */
#include "core/model/writer_marker.h"

#include <gtest/gtest.h>

namespace quendral {
namespace {

using Parts = WriterMarker::TitleParts;

TEST(WriterMarker, TitleReadsBack) {
    // The braced argument gives the id before the name, while Parts, as in the expected value
    // below, gives the name first.
    std::string title = WriterMarker::title({"0a1b2c3d", "Studio"});
    // The separator is the middle dot U+00B7 with one space on each side, and the id closes the
    // title in parentheses.
    EXPECT_EQ(title, "Quendral \u00B7 Studio (0a1b2c3d)");
    EXPECT_EQ(WriterMarker::parse(title), (Parts{"Studio", "0a1b2c3d"}));
}

struct ParseCase {
    const char* title;
    // nullopt means the title must not be read as a marker at all.
    std::optional<Parts> expected;
};

// The name may hold parentheses of its own; only the final parenthesised group is the id, so "Mac
// (work)" and "a)" come back whole. The name needs at least one character between the single
// spaces: two spaces give an empty name and fail, three give a name of one space. The prefix is
// case-sensitive, and nothing may follow the closing parenthesis.
TEST(WriterMarker, ParsesOnlyMarkerTitles) {
    // An id is exactly eight lowercase hex digits, so capitals, mixed case, seven digits and nine
    // digits all fail. Fullwidth lowercase digits and letters pass, but fullwidth capitals do not.
    // With the middle dot a decomposed name is kept as written. With ANO TELEIA the same name
    // comes back precomposed.
    const std::vector<ParseCase> cases = {
        {"Quendral \u00B7 Mac (work) (0a1b2c3d)", Parts{"Mac (work)", "0a1b2c3d"}},
        {"Quendral \u00B7 a) (12345678)", Parts{"a)", "12345678"}},
        {"Quendral \u00B7 Full (\uFF10\uFF11\uFF12\uFF13\uFF41\uFF42\uFF43\uFF44)",
         Parts{"Full", "\uFF10\uFF11\uFF12\uFF13\uFF41\uFF42\uFF43\uFF44"}},
        // An equivalent spelling of the middle dot (GREEK ANO TELEIA).
        {"Quendral \u0387 Studio (0a1b2c3d)", Parts{"Studio", "0a1b2c3d"}},
        // The name keeps its own spelling, decomposed or not.
        {"Quendral \u00B7 Cafe\u0301 (0a1b2c3d)", Parts{"Cafe\u0301", "0a1b2c3d"}},
        {"Quendral \u0387 Cafe\u0301 (0a1b2c3d)", Parts{"Caf\u00E9", "0a1b2c3d"}},
        {"Quendral \u00B7 Studio (0A1B2C3D)", std::nullopt},
        {"Quendral \u00B7 Studio (0a1b2c3)", std::nullopt},
        {"Quendral \u00B7 Studio (0a1b2c3d4)", std::nullopt},
        {"Quendral \u00B7 Studio (0a1B2c3d)", std::nullopt},
        {"Quendral \u00B7 Studio (\uFF21\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16\uFF17)", std::nullopt},
        {"Quendral \u00B7  (0a1b2c3d)", std::nullopt},
        {"Quendral \u00B7   (0a1b2c3d)", Parts{" ", "0a1b2c3d"}},
        {"Quendral \u00B7 (0a1b2c3d)", std::nullopt},
        {"Quendral \u00B7Studio (0a1b2c3d)", std::nullopt},
        {"Quendral \u00B7 Studio (0a1b2c3d) ", std::nullopt},
        {"Quendral \u00B7 Studio 0a1b2c3d)", std::nullopt},
        {"quendral \u00B7 Studio (0a1b2c3d)", std::nullopt},
        {"Quendral \u00B7 )", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        // Streaming the title makes a failing case name itself in the output.
        EXPECT_EQ(WriterMarker::parse(c.title), c.expected) << c.title;
    }
}

// Wraps BookmarkNode::folder so a test can also give the folder a dateAdded; leaving out date sets
// the field to nullopt, the undated case.
BookmarkNode folder(std::string id, std::string title, std::optional<double> date = std::nullopt,
                    std::vector<BookmarkNode> children = {}) {
    BookmarkNode node = BookmarkNode::folder(std::move(id), std::move(title), std::move(children));
    node.dateAdded = date;
    return node;
}

// Takes each marker's nodeID in order, so two sorted lists can be compared by their ids alone.
std::vector<std::string> nodeIDs(const std::vector<WriterMarker>& markers) {
    std::vector<std::string> ids;
    for (const auto& marker : markers) ids.push_back(marker.nodeID);
    return ids;
}

TEST(WriterMarker, AnEmptyMarkerFolderIsAFolderWithoutChildrenAndAMarkerTitle) {
    const std::string title = WriterMarker::title({"0a1b2c3d", "Studio"});
    // A folder with a marker title and no children is an empty marker folder. Having one child,
    // being a bookmark, or having a plain title each rules it out.
    EXPECT_TRUE(WriterMarker::isEmptyMarkerFolder(BookmarkNode::folder("7", title)));
    EXPECT_FALSE(WriterMarker::isEmptyMarkerFolder(
        BookmarkNode::folder("7", title, {BookmarkNode::bookmark("8", "a", "https://a/")})));
    EXPECT_FALSE(WriterMarker::isEmptyMarkerFolder(BookmarkNode::bookmark("7", title, "https://a/")));
    EXPECT_FALSE(WriterMarker::isEmptyMarkerFolder(BookmarkNode::folder("7", "Studio")));
}

TEST(WriterMarker, AMarkerFolderIsOneWhateverItHoldsAndItsSubtreeIsNamedWithIt) {
    const std::string title = WriterMarker::title({"0a1b2c3d", "Studio"});
    // Unlike isEmptyMarkerFolder, isMarkerFolder holds whatever the folder contains, yet a
    // bookmark with a marker title is still not one.
    EXPECT_TRUE(WriterMarker::isMarkerFolder(BookmarkNode::folder("7", title)));
    EXPECT_TRUE(
        WriterMarker::isMarkerFolder(BookmarkNode::folder("7", title, {BookmarkNode::bookmark("8", "a", "https://a/")})));
    EXPECT_FALSE(WriterMarker::isMarkerFolder(BookmarkNode::bookmark("7", title, "https://a/")));

    BookmarkNode other = BookmarkNode::folder("2", "Other", {
        BookmarkNode::folder("10", title,
                             {BookmarkNode::folder("11", "Inside", {BookmarkNode::bookmark("12", "b", "https://b/")})}),
        BookmarkNode::folder("20", "Plain", {BookmarkNode::folder("21", title)}),
        BookmarkNode::bookmark("30", title, "https://c/"),
        BookmarkNode::folder("40", title),
    });
    // Only direct children of the given folder are tested. "10" brings its whole subtree ("11" and
    // "12"), and the childless "40" brings itself. "21" is left out because it sits under the
    // plain folder "20", and the bookmark "30" is no marker despite its title.
    EXPECT_EQ(WriterMarker::markerSubtreeIDs(other), (std::set<std::string, CanonicalLess>{"10", "11", "12", "40"}));
}

TEST(WriterMarker, MarkersAreDirectURLlessChildrenInOrder) {
    BookmarkNode root = BookmarkNode::folder("1", "Bookmarks bar", {
        folder("20", "Quendral \u00B7 Undated (0000000a)"),
        BookmarkNode::bookmark("21", "Quendral \u00B7 Link (0000000b)", "https://example.com/"),
        folder("22", "Quendral \u00B7 Late (0000000c)", 2000, {BookmarkNode::bookmark("23", "x", "https://x/")}),
        folder("24", "Quendral \u00B7 Early (0000000d)", 1000),
        folder("25", "Plain folder", 10, {folder("26", "Quendral \u00B7 Deep (0000000e)", 1)}),
    });
    // markers looks only at root's direct children without a URL that carry a marker title, so the
    // bookmark "21", the plain "25" and the nested "26" are left out. Dated markers come first by
    // ascending dateAdded (1000 before 2000), then the undated "20".
    auto markers = WriterMarker::markers(root);
    ASSERT_EQ(markers.size(), 3u);
    // Each marker carries the folder's id, the id and name read from its title, and the folder's
    // dateAdded.
    EXPECT_EQ(markers[0], (WriterMarker{"24", "0000000d", "Early", 1000.0}));
    EXPECT_EQ(markers[1], (WriterMarker{"22", "0000000c", "Late", 2000.0}));
    EXPECT_EQ(markers[2], (WriterMarker{"20", "0000000a", "Undated", std::nullopt}));
}

TEST(WriterMarker, UndatedMarkersOrderByIntegerThenText) {
    // These markers share id, name and the missing date, so only nodeID decides precedes.
    auto marker = [](std::string id) { return WriterMarker{std::move(id), "00000000", "M", std::nullopt}; };
    // Undated markers compare node ids as 64-bit integers when both parse, so 9 comes before 10
    // even though "10" sorts first as text. Signs are accepted, so "-5" precedes "+3".
    EXPECT_TRUE(WriterMarker::precedes(marker("9"), marker("10")));
    EXPECT_FALSE(WriterMarker::precedes(marker("10"), marker("9")));
    EXPECT_TRUE(WriterMarker::precedes(marker("9"), marker("x1")));
    // Equal integers fall back to text, so "007" precedes "7", and no marker precedes itself.
    EXPECT_TRUE(WriterMarker::precedes(marker("007"), marker("7")));
    EXPECT_FALSE(WriterMarker::precedes(marker("7"), marker("007")));
    EXPECT_FALSE(WriterMarker::precedes(marker("7"), marker("7")));
    EXPECT_TRUE(WriterMarker::precedes(marker("-5"), marker("+3")));
    EXPECT_TRUE(WriterMarker::precedes(marker("-9223372036854775808"), marker("9223372036854775807")));
    // Out of range: compared as text.
    EXPECT_TRUE(WriterMarker::precedes(marker("10000000000000000000"), marker("9")));
    WriterMarker dated{"99", "00000000", "M", 5.0};
    // A dated marker precedes an undated one whatever their ids.
    EXPECT_TRUE(WriterMarker::precedes(dated, marker("1")));
}

TEST(WriterMarker, InconsistentOrderStillSortsDeterministically) {
    // "10" < "5a" as text, "5a" < "9" as text, "9" < "10" as integers: a cycle.
    std::vector<BookmarkNode> children;
    // Ten undated markers with the same title, whose ids mix integers, text, signs and repeats.
    for (const char* id : {"10", "5a", "9", "10", "x", "9", "5a", "1", "-1", "+1"}) {
        children.push_back(folder(id, "Quendral \u00B7 M (00000000)"));
    }
    BookmarkNode root = BookmarkNode::folder("0", "root", children);
    auto first = WriterMarker::markers(root);
    // Every child is kept, and a second call on the same root gives the same order.
    EXPECT_EQ(first.size(), children.size());
    EXPECT_EQ(nodeIDs(first), nodeIDs(WriterMarker::markers(root)));
    // Equal markers keep child order (stable): both "10"s, both "9"s.
    BookmarkNode consistent = BookmarkNode::folder("0", "root", {
        folder("3", "Quendral \u00B7 A (00000001)"), folder("3", "Quendral \u00B7 B (00000002)"),
        folder("2", "Quendral \u00B7 C (00000003)")});
    // Both "3" markers are equal under precedes, so they keep child order, A then B, after "2".
    auto sorted = WriterMarker::markers(consistent);
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0].name, "C");
    EXPECT_EQ(sorted[1].name, "A");
    EXPECT_EQ(sorted[2].name, "B");
}

}  // namespace
}  // namespace quendral
