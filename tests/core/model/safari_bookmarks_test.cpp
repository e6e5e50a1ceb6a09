/*
 * Tests SafariBookmarks, a tree made of a favorites bar, an optional bookmarks menu and loose root
 * items. The first group covers counting stats, listing URLs in bar, menu, then loose-item order,
 * dropping links by a URL predicate while folders stay, and JSON writing, reading and read
 * failures. The second group builds a tree from a ChromeBookmarks profile's typed roots with
 * fromReference. It checks how two bar roots merge, that dates are cleared, how empty marker
 * folders are pruned, how mobile roots fold into one last item, and that both a bar and an "other"
 * root are required.
 */
#include "core/model/safari_bookmarks.h"

#include <gtest/gtest.h>

#include "core/support/json_reader.h"
#include "core/support/json_writer.h"

namespace quendral {
namespace {

// Titles derive from ids ("t1" for id "1"), so an expected tree rebuilt with the same helpers
// compares equal node for node.
BookmarkNode link(std::string id, std::string url) {
    return BookmarkNode::bookmark(std::move(id), "t" + id, std::move(url));
}

// Folder titles are "f" plus the id, mirroring link(), and children default to none.
BookmarkNode folder(std::string id, std::vector<BookmarkNode> children = {}) {
    return BookmarkNode::folder(std::move(id), "f" + id, std::move(children));
}

SafariBookmarks sample() {
    return SafariBookmarks(folder("bar", {link("1", "https://a/"), folder("2", {link("3", "https://b/")})}),
                           folder("menu", {link("4", "https://a/")}),
                           {folder("5", {folder("6")}), link("7", "https://c/")});
}

// Both expectations fit bookmarks, folders and depth with bar children and loose items at depth
// one. In sample() that gives links 1, 3, 4 and 7, folders 2, 5 and 6, and depth 2 from 3 inside 2
// or 6 inside 5.
TEST(SafariBookmarks, StatsCountLooseItemsAtDepthOne) {
    SafariBookmarks tree(folder("bar", {link("1", "https://a/")}), std::nullopt, {folder("2")});
    EXPECT_EQ(tree.stats(), (BookmarkStats{1, 1, 1}));
    EXPECT_EQ(sample().stats(), (BookmarkStats{4, 3, 2}));
}

TEST(SafariBookmarks, BookmarkURLsBarMenuThenLooseItems) {
    EXPECT_EQ(sample().bookmarkURLs(),
              (std::vector<std::string>{"https://a/", "https://b/", "https://a/", "https://c/"}));
}

TEST(SafariBookmarks, KeepingBookmarks) {
    auto all = sample().keepingBookmarks([](const std::string&) { return true; });
    EXPECT_EQ(all.bookmarks, sample());
    EXPECT_EQ(all.removed, 0);

    auto none = sample().keepingBookmarks([](const std::string&) { return false; });
    EXPECT_EQ(none.removed, 4);
    EXPECT_EQ(none.bookmarks, SafariBookmarks(folder("bar", {folder("2")}), folder("menu"), {folder("5", {folder("6")})}));

    auto someA = sample().keepingBookmarks([](const std::string& url) { return url != "https://a/"; });
    EXPECT_EQ(someA.removed, 2);
    EXPECT_EQ(someA.bookmarks.bookmarkURLs(), (std::vector<std::string>{"https://b/", "https://c/"}));
}

// When bar and menu are links rather than folders, the bar is kept unchanged and the menu becomes
// nullopt, and the count of 2 removed includes both.
TEST(SafariBookmarks, KeepingABookmarkBarKeepsItAndDropsAMenu) {
    SafariBookmarks odd(link("bar", "https://bar/"), link("menu", "https://menu/"), {});
    auto kept = odd.keepingBookmarks([](const std::string&) { return false; });
    EXPECT_EQ(kept.bookmarks.favoritesBar, odd.favoritesBar);
    EXPECT_EQ(kept.bookmarks.bookmarksMenu, std::nullopt);
    EXPECT_EQ(kept.removed, 2);
}

// An absent menu writes no key at all, while empty rootItems is still written as []. Reading
// accepts a null menu and ignores the unknown key "x".
TEST(SafariBookmarks, JsonRoundTripAndAbsentMenu) {
    SafariBookmarks tree = sample();
    EXPECT_EQ(SafariBookmarks::fromJson(json::Value::parse(json::write(tree.toJson()))), tree);

    tree.bookmarksMenu.reset();
    tree.rootItems.clear();
    std::string written = json::write(tree.toJson());
    EXPECT_EQ(written.find("bookmarksMenu"), std::string::npos);
    EXPECT_LT(written.find("favoritesBar"), written.find("rootItems"));
    EXPECT_NE(written.find("\"rootItems\":[]"), std::string::npos);
    auto read = SafariBookmarks::fromJson(json::Value::parse(
        R"({"favoritesBar":{"id":"b","title":"","children":[]},"bookmarksMenu":null,"rootItems":[],"x":1})"));
    EXPECT_EQ(read.bookmarksMenu, std::nullopt);
}

// Throws on: no favoritesBar; a bar lacking fields with rootItems absent; rootItems as an object;
// the menu as an array; and a top level that is not an object.
TEST(SafariBookmarks, JsonReadFailures) {
    for (const char* text : {R"({"rootItems":[]})", R"({"favoritesBar":{"id":"b"}})",
                             R"({"favoritesBar":{"id":"b"},"rootItems":{}})",
                             R"({"favoritesBar":{"id":"b"},"bookmarksMenu":[],"rootItems":[]})", "[]"}) {
        EXPECT_THROW(SafariBookmarks::fromJson(json::Value::parse(text)), json::JsonReadError) << text;
    }
}

// ---- reference trees of a browser profile ----

ChromeBookmarks::Root root(std::string id, std::optional<std::string> type, std::optional<bool> syncing,
                           std::vector<BookmarkNode> children = {}) {
    // Root folders are titled "root " plus the id, so expected trees can name them.
    return {BookmarkNode::folder(std::move(id), "root " + id, std::move(children)), std::move(type), syncing};
}

// Takes the node by value and returns the dated copy.
BookmarkNode dated(BookmarkNode node, double date) {
    node.dateAdded = date;
    return node;
}

// The syncing bar root (3) becomes the bar, keeping its id and title, with its links ahead of the
// local bar's. The "other" root's children become rootItems. Roots typed "Other" or untyped are
// ignored, and dateAdded is cleared at every depth.
TEST(SafariBookmarksReference, AccountBarFirstAndDatesDropped) {
    ChromeBookmarks profile{{
        root("1", "bookmarks-bar", false, {link("10", "https://local/")}),
        root("2", "other", std::nullopt, {dated(folder("20", {dated(link("21", "https://deep/"), 5)}), 7)}),
        root("3", "bookmarks-bar", true, {dated(link("30", "https://account/"), 9)}),
        root("4", "Other", std::nullopt, {link("40", "https://ignored/")}),
        root("5", std::nullopt, std::nullopt, {link("50", "https://ignored/")}),
    }};
    auto reference = SafariBookmarks::fromReference(profile);
    ASSERT_TRUE(reference);
    SafariBookmarks expected(
        BookmarkNode::folder("3", "root 3", {link("30", "https://account/"), link("10", "https://local/")}),
        std::nullopt, {folder("20", {link("21", "https://deep/")})});
    EXPECT_EQ(*reference, expected);
    EXPECT_FALSE(reference->rootItems[0].dateAdded);
    EXPECT_FALSE(reference->rootItems[0].children[0].dateAdded);
    EXPECT_FALSE(reference->favoritesBar.children[0].dateAdded);
}

// Only empty folders with the marker title are dropped from rootItems, nested ones (26 under 25)
// included. Folder 22 has a child and 24 is a link, so both stay, and the empty marker folder in
// the bar remains.
TEST(SafariBookmarksReference, EmptyMarkerFoldersLeaveOtherOnly) {
    const std::string marker = "Quendral \u00B7 Studio (0a1b2c3d)";
    ChromeBookmarks profile{{
        root("1", "bookmarks-bar", std::nullopt, {BookmarkNode::folder("11", marker)}),
        root("2", "other", std::nullopt,
             {BookmarkNode::folder("21", marker), BookmarkNode::folder("22", marker, {link("23", "https://x/")}),
              BookmarkNode::bookmark("24", marker, "https://y/"), folder("25", {BookmarkNode::folder("26", marker)})}),
    }};
    auto reference = SafariBookmarks::fromReference(profile);
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->favoritesBar.children.size(), 1u);
    std::vector<std::string> ids;
    for (const auto& item : reference->rootItems) ids.push_back(item.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"22", "24", "25"}));
    EXPECT_EQ(reference->rootItems[2].children.size(), 1u);
}

// The children of both mobile roots go into one folder appended after the "other" items. The
// folder takes the syncing root's id and title ("4"). mobileIDs holds both root ids and every
// descendant.
TEST(SafariBookmarksReference, MobileRootsBecomeOneFolderAtTheEnd) {
    ChromeBookmarks profile{{
        root("1", "bookmarks-bar", std::nullopt),
        root("2", "other", std::nullopt, {link("20", "https://o/")}),
        root("3", "mobile", false, {folder("30", {link("31", "https://m/")})}),
        root("4", "mobile", true),
    }};
    auto reference = SafariBookmarks::fromReference(profile);
    ASSERT_TRUE(reference);
    ASSERT_EQ(reference->rootItems.size(), 2u);
    EXPECT_EQ(reference->rootItems[1],
              BookmarkNode::folder("4", "root 4", {folder("30", {link("31", "https://m/")})}));
    EXPECT_EQ(SafariBookmarks::mobileFolderID(profile), "4");
    EXPECT_EQ(SafariBookmarks::mobileIDs(profile), (std::set<std::string, CanonicalLess>{"3", "4", "30", "31"}));
}

// With no mobile children there is no folder and no mobileFolderID, yet mobileIDs still lists both
// root ids.
TEST(SafariBookmarksReference, EmptyMobileRootsGiveNoFolder) {
    ChromeBookmarks profile{{root("1", "bookmarks-bar", std::nullopt), root("2", "other", std::nullopt),
                             root("3", "mobile", true), root("4", "mobile", false)}};
    auto reference = SafariBookmarks::fromReference(profile);
    ASSERT_TRUE(reference);
    EXPECT_TRUE(reference->rootItems.empty());
    EXPECT_EQ(SafariBookmarks::mobileFolderID(profile), std::nullopt);
    EXPECT_EQ(SafariBookmarks::mobileIDs(profile), (std::set<std::string, CanonicalLess>{"3", "4"}));
}

// Lacking either a bar or an "other" root, or having no roots, gives an empty result.
TEST(SafariBookmarksReference, NeedsBothBarAndOther) {
    EXPECT_FALSE(SafariBookmarks::fromReference(ChromeBookmarks{{root("1", "bookmarks-bar", true)}}));
    EXPECT_FALSE(SafariBookmarks::fromReference(ChromeBookmarks{{root("2", "other", true)}}));
    EXPECT_FALSE(SafariBookmarks::fromReference(ChromeBookmarks{}));
}

}  // namespace
}  // namespace quendral
