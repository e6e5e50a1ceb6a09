#include "core/cleanup/bookmark_cleanup.h"

#include <gtest/gtest.h>

namespace quendral {
namespace {

using Place = CleanupItem::Place;

BookmarkNode link(std::string id, std::string url, std::string title = "") {
    if (title.empty()) title = "t" + id;
    return BookmarkNode::bookmark(std::move(id), std::move(title), std::move(url));
}

BookmarkNode folder(std::string id, std::string title, std::vector<BookmarkNode> children = {}) {
    return BookmarkNode::folder(std::move(id), std::move(title), std::move(children));
}

// A reference with every case of the walk: nested folders, an empty-titled
// folder, a bookmark with children, a menu, and a mobile folder.
SafariBookmarks reference() {
    BookmarkNode withChildren = link("b3", "https://parent.example/");
    withChildren.children.push_back(link("b3c", "https://child.example/"));
    return SafariBookmarks(
        folder("bar", "Favourites", {link("b1", "https://a.example/"), folder("bf", "News", {link("b2", "")}),
                                     withChildren}),
        folder("menu", "Menu", {link("m1", "https://m.example/")}),
        {folder("oA", "A",
                {folder("oB", "B", {link("o1", "https://deep.example/")}), folder("oE", "", {link("o2", "x")})}),
         folder("mob", "Mobile bookmarks",
                {link("p1", "https://phone.example/"), folder("pf", "Saved", {link("p2", "y")})}),
         link("o3", "https://loose.example/")});
}

TEST(BookmarkCleanupItems, WalksBarMenuThenOtherDepthFirst) {
    std::vector<CleanupItem> expected{
        {"b1", "tb1", "https://a.example/", Place::bar, {}},
        {"b2", "tb2", "", Place::bar, {"News"}},
        {"b3", "tb3", "https://parent.example/", Place::bar, {}},
        {"m1", "tm1", "https://m.example/", Place::menu, {}},
        {"o1", "to1", "https://deep.example/", Place::other, {"A", "B"}},
        {"o2", "to2", "x", Place::other, {"A", ""}},
        {"p1", "tp1", "https://phone.example/", Place::mobile, {}},
        {"p2", "tp2", "y", Place::mobile, {"Saved"}},
        {"o3", "to3", "https://loose.example/", Place::other, {}},
    };
    EXPECT_EQ(BookmarkCleanup::items(reference(), "mob"), expected);
}

TEST(BookmarkCleanupItems, MobileFolderOnlyAtTheTopOfTheLooseItems) {
    SafariBookmarks tree = reference();
    tree.bookmarksMenu.reset();

    auto withoutID = BookmarkCleanup::items(tree, std::nullopt);
    ASSERT_EQ(withoutID.size(), 8u);
    EXPECT_EQ(withoutID[5].place, Place::other);
    EXPECT_EQ(withoutID[5].folders, std::vector<std::string>{"Mobile bookmarks"});
    EXPECT_EQ(withoutID[6].folders, (std::vector<std::string>{"Mobile bookmarks", "Saved"}));

    // A folder with that id elsewhere is an ordinary folder of its part.
    for (const char* id : {"bf", "oB"}) {
        auto items = BookmarkCleanup::items(tree, std::string(id));
        for (const CleanupItem& item : items) EXPECT_NE(item.place, Place::mobile) << id;
    }
    auto bar = BookmarkCleanup::items(tree, std::string("bf"));
    EXPECT_EQ(bar[1].place, Place::bar);
    EXPECT_EQ(bar[1].folders, std::vector<std::string>{"News"});
}

TEST(BookmarkCleanupItems, DeepTreeDoesNotExhaustTheStack) {
    BookmarkNode chain = link("leaf", "https://deep.example/");
    for (int depth = 0; depth < 20000; ++depth) {
        BookmarkNode parent = folder("f" + std::to_string(depth), "");
        parent.children.push_back(std::move(chain));
        chain = std::move(parent);
    }
    SafariBookmarks tree;
    tree.favoritesBar.children.push_back(std::move(chain));
    auto items = BookmarkCleanup::items(tree, std::nullopt);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].folders.size(), 20000u);
}

struct KeyCase {
    const char* a;
    const char* b;
    bool same;
};

TEST(BookmarkCleanupComparableURL, SameAndDifferentKeys) {
    const std::vector<KeyCase> cases{
        {"HTTP://Example.COM/a", "http://example.com/a", true},
        {"http://example.com:80/a", "http://example.com/a", true},
        {"https://example.com:443/a", "https://example.com/a", true},
        {"https://example.com:080/a", "https://example.com/a", false},
        {"https://example.com:80/a", "https://example.com/a", false},
        {"http://example.com:443/a", "http://example.com/a", false},
        {"http://example.com:8080/a", "http://example.com/a", false},
        {"https://example.com/", "https://example.com", true},
        {"https://example.com:443/", "HTTPS://EXAMPLE.com", true},
        {"https://example.com/a/", "https://example.com/a", false},
        {"https://example.com/A", "https://example.com/a", false},
        {"https://www.example.com/", "https://example.com/", false},
        {"https://example.com/?q=1", "https://example.com/", false},
        {"https://example.com/#top", "https://example.com/", false},
        {"https://user:pw@example.com/", "https://example.com/", false},
        {"https://example.com/%7Ea", "https://example.com/~a", false},
        {"https://example.com/%7ea", "https://example.com/%7Ea", false},
        {"  https://example.com/\n", "https://example.com", true},
        {"\u00a0https://example.com/\u3000", "https://example.com/", true},
        {"JavaScript:Alert(1)", "javascript:Alert(1)", true},
        {"MAILTO:Me@Example.com", "mailto:Me@example.com", false},
        {"not a url", "not a url", true},
        {" not a url ", "not a url", true},
        {"Not a URL", "not a url", false},
        {"example.com/a", "example.com/a", true},
    };
    for (const KeyCase& c : cases) {
        auto a = BookmarkCleanup::comparableURL(c.a);
        auto b = BookmarkCleanup::comparableURL(c.b);
        ASSERT_TRUE(a && b) << c.a;
        EXPECT_EQ(*a == *b, c.same) << c.a << " vs " << c.b << ": " << *a << " / " << *b;
    }
}

TEST(BookmarkCleanupComparableURL, ExactKeys) {
    const std::vector<std::pair<const char*, const char*>> cases{
        {"HTTP://Example.COM:80/", "http://example.com"},
        {"https://Example.com/Path/?Q#F", "https://example.com/Path/?Q#F"},
        {"JAVASCRIPT:void(0)", "javascript:void(0)"},
        {"https://[FE80::1]:443/", "https://[fe80::1]"},
        {"  text with spaces  ", "text with spaces"},
        {"http://bad host/", "http://bad host/"},
        {"http://example.com:8a/", "http://example.com:8a/"},
    };
    for (const auto& [input, key] : cases) EXPECT_EQ(BookmarkCleanup::comparableURL(input), key) << input;
    for (const char* blank : {"", " ", "\t\r\n", "\u2028\u00a0"}) {
        EXPECT_EQ(BookmarkCleanup::comparableURL(blank), std::nullopt) << blank;
    }
}

TEST(BookmarkCleanupDuplicates, GroupsInOrderOfFirstAppearance) {
    SafariBookmarks tree(
        folder("bar", "", {link("1", "https://b.example/"), link("2", "https://a.example/")}),
        folder("menu", "", {link("3", "HTTPS://A.example:443/"), link("4", " ")}),
        {link("5", "https://a.example"), link("6", "https://b.example/"), link("7", "https://once.example/"),
         link("8", " "), link("9", "not parsed"), link("10", "not parsed ")});
    auto groups = BookmarkCleanup::duplicates(tree, std::nullopt);
    ASSERT_EQ(groups.size(), 3u);
    auto ids = [](const std::vector<CleanupItem>& group) {
        std::vector<std::string> result;
        for (const CleanupItem& item : group) result.push_back(item.id);
        return result;
    };
    EXPECT_EQ(ids(groups[0]), (std::vector<std::string>{"1", "6"}));
    EXPECT_EQ(ids(groups[1]), (std::vector<std::string>{"2", "3", "5"}));
    EXPECT_EQ(groups[1][0].place, Place::bar);
    EXPECT_EQ(groups[1][1].place, Place::menu);
    EXPECT_EQ(groups[1][2].place, Place::other);
    EXPECT_EQ(ids(groups[2]), (std::vector<std::string>{"9", "10"}));
}

TEST(BookmarkCleanupDuplicates, MobileCopiesJoinTheirGroup) {
    SafariBookmarks tree(folder("bar", "", {link("1", "https://a.example/")}), std::nullopt,
                         {folder("mob", "Mobile", {link("2", "https://a.example")})});
    auto groups = BookmarkCleanup::duplicates(tree, "mob");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0][1].place, Place::mobile);
    EXPECT_TRUE(groups[0][1].folders.empty());
}

ChromeBookmarks chromeTree() {
    ChromeBookmarks tree;
    tree.roots.push_back({folder("1", "Bookmarks bar",
                                 {link("10", "https://a.example/"),
                                  folder("11", "F", {link("12", "https://b.example/")})}),
                          "bookmarks-bar", true});
    tree.roots.push_back({folder("2", "Other", {link("20", "https://c.example/"), link("21", "https://d.example/")}),
                          "other", true});
    return tree;
}

std::vector<std::string> removedIDs(const std::vector<ChromeOperation>& operations) {
    std::vector<std::string> ids;
    for (const ChromeOperation& operation : operations) {
        const auto* remove = operation.as<ChromeOperation::Remove>();
        EXPECT_NE(remove, nullptr);
        if (!remove) continue;
        EXPECT_FALSE(remove->isFolder);
        EXPECT_TRUE(remove->expected.empty());
        ids.push_back(remove->id);
    }
    return ids;
}

TEST(BookmarkCleanupRemovals, MatchesIdAndExactAddressInPreOrder) {
    struct Case {
        const char* name;
        TextMap<std::string> chosen;
        std::vector<std::string> removed;
    };
    const std::vector<Case> cases{
        {"empty map", {}, {}},
        {"all in visit order",
         {{"21", "https://d.example/"}, {"12", "https://b.example/"}, {"10", "https://a.example/"}},
         {"10", "12", "21"}},
        {"address edited since", {{"10", "https://a.example"}, {"20", "https://c.example/"}}, {"20"}},
        {"a folder", {{"11", "F"}, {"2", ""}}, {}},
        {"gone", {{"99", "https://a.example/"}}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(removedIDs(BookmarkCleanup::removals(c.chosen, chromeTree())), c.removed) << c.name;
    }
}

}  // namespace
}  // namespace quendral
