#include "core/model/bookmarks_html.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <ostream>

#include <gtest/gtest.h>

#include "core/support/atomic_file.h"
#include "tests/support/bookmarks_html_import.h"

namespace quendral {
namespace {

using BookmarksHTML::Section;
using Imported = testing::ImportedBookmark;
using testing::expectedImport;

const std::string header =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
    "<!-- This is an automatically generated file.\n"
    "     It will be read and overwritten.\n"
    "     DO NOT EDIT! -->\n"
    "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
    "<TITLE>Bookmarks</TITLE>\n"
    "<H1>Bookmarks</H1>\n"
    "<DL><p>\n";

std::string fixture(const char* name) {
    return files::readFile(std::filesystem::path(QUENDRAL_FIXTURES) / name);
}

BookmarkNode link(std::string id, std::string title, std::string url, std::optional<double> dateAdded = {}) {
    return {std::move(id), std::move(title), std::move(url), {}, dateAdded};
}

BookmarkNode folder(std::string id, std::string title, std::vector<BookmarkNode> children,
                    std::optional<double> dateAdded = {}) {
    return {std::move(id), std::move(title), std::nullopt, std::move(children), dateAdded};
}

ChromeBookmarks::Root root(BookmarkNode folder, std::optional<std::string> type, std::optional<bool> syncing = {}) {
    return {std::move(folder), std::move(type), syncing};
}

// Roots in an order the export must change, with markup, quotes, line breaks,
// every kind of date and a bookmark that (wrongly) holds children.
ChromeBookmarks profileTree() {
    BookmarkNode withKids = link("k", "Link with kids", "https://kids.example/");
    withKids.children.push_back(link("k1", "hidden", "https://hidden.example/"));
    return {{
        root(folder("m", "Mobile bookmarks", {link("m1", "Phone\r\nnote", "https://m.example.com/", 2500)}),
             "mobile"),
        root(folder("t", "Tabs", {link("t1", "Tab", "https://tabs.example/", 999)}), "tabs"),
        root(folder("o", "Other bookmarks",
                    {folder("r", "Reading & <Notes>",
                            {link("q", "Say \"hi\" & 'bye'", "https://q.example/\"quoted\"?a=1&b=2"),
                             folder("e", "Empty", {}, 0)},
                            1700000000123)}),
             "other"),
        root(folder("b", "Bookmarks bar",
                    {link("x", "Example", "https://example.com/", 1600000000999),
                     folder("d", "Dev",
                            {folder("deep", "Deep",
                                    {link("s", "<script>alert('x')</script>", "javascript:alert(\"x\")", 1e300)},
                                    -5)}),
                     withKids}),
             "bookmarks-bar"),
        root(folder("a", "Account bar", {}), "bookmarks-bar", true),
        root(folder("l", "Loose", {link("l1", "Two\n\nlines", "https://loose.example/")}), std::nullopt),
    }};
}

SafariBookmarks safariTree() {
    return SafariBookmarks(
        folder("bar", "BookmarksBar",
               {link("apple", "Apple", "https://www.apple.com/"),
                folder("news", "News", {link("bbc", "BBC", "https://bbc.co.uk/")})}),
        folder("menu", "BookmarksMenu", {link("mi", "Menu item", "https://menu.example/"), folder("mf", "Menu folder", {})}),
        {link("loose", "Loose & free", "https://loose.example/?x=<y>")});
}

std::vector<Section> expectedProfileSections(const ChromeBookmarks& tree) {
    // Bar, other, mobile, then the other kinds in tree order; the empty account bar left out.
    auto children = [&](std::size_t index) { return tree.roots[index].folder.children; };
    return {{"Bookmarks bar", children(3), true},
            {"Other bookmarks", children(2), false},
            {"Mobile bookmarks", children(0), false},
            {"Tabs", children(1), false},
            {"Loose", children(5), false}};
}

TEST(BookmarksHTML, ProfileExportMatchesTheGoldenFileAndImportsBackEqual) {
    const auto tree = profileTree();
    const std::string html = BookmarksHTML::document(tree);
    EXPECT_EQ(html, fixture("html/profile-export.html"));
    EXPECT_EQ(testing::importBookmarksHTML(html), expectedImport(expectedProfileSections(tree)));
}

TEST(BookmarksHTML, SafariExportMatchesTheGoldenFileAndImportsBackEqual) {
    const auto tree = safariTree();
    const std::string html = BookmarksHTML::document(tree, "Favorites", "Bookmarks Menu");
    EXPECT_EQ(html, fixture("html/safari-export.html"));

    std::vector<BookmarkNode> second = tree.bookmarksMenu->children;
    second.insert(second.end(), tree.rootItems.begin(), tree.rootItems.end());
    EXPECT_EQ(testing::importBookmarksHTML(html), expectedImport(std::vector<Section>{
                                        {"Favorites", tree.favoritesBar.children, true},
                                        {"Bookmarks Menu", second, false}}));
}

TEST(BookmarksHTML, SectionsAreWrittenAsGiven) {
    const std::vector<Section> sections = {
        {"A <&> B", {link("1", "one </A> &lt;", "https://one.example/>\"", 5000)}, false},
        {"Bar", {}, true},
    };
    const std::string html = BookmarksHTML::document(sections);
    EXPECT_EQ(html, header +
                        "    <DT><H3>A &lt;&amp;&gt; B</H3>\n"
                        "    <DL><p>\n"
                        "        <DT><A HREF=\"https://one.example/&gt;&quot;\" ADD_DATE=\"5\">"
                        "one &lt;/A&gt; &amp;lt;</A>\n"
                        "    </DL><p>\n"
                        "    <DT><H3 PERSONAL_TOOLBAR_FOLDER=\"true\">Bar</H3>\n"
                        "    <DL><p>\n"
                        "    </DL><p>\n"
                        "</DL><p>\n");
    EXPECT_EQ(testing::importBookmarksHTML(html), expectedImport(sections));
}

TEST(BookmarksHTML, AProfileWithOnlyEmptyRootsGivesTheFrameAlone) {
    ChromeBookmarks empty{{root(folder("1", "Bar", {}), "bookmarks-bar"), root(folder("2", "Other", {}), "other")}};
    const std::string html = BookmarksHTML::document(empty);
    EXPECT_EQ(html, header + "</DL><p>\n");
    EXPECT_EQ(std::count(html.begin(), html.end(), '\n'), 9);
    EXPECT_EQ(BookmarksHTML::document(ChromeBookmarks{}), html);
}

TEST(BookmarksHTML, SafariWritesTheBarAlwaysAndTheSecondSectionOnlyWithItems) {
    const std::string emptyBar = header +
                                 "    <DT><H3 PERSONAL_TOOLBAR_FOLDER=\"true\">Favorites</H3>\n"
                                 "    <DL><p>\n"
                                 "    </DL><p>\n";
    SafariBookmarks bare(folder("bar", "BookmarksBar", {}));
    EXPECT_EQ(BookmarksHTML::document(bare, "Favorites", "Menu"), emptyBar + "</DL><p>\n");

    SafariBookmarks emptyMenu(folder("bar", "BookmarksBar", {}), folder("menu", "BookmarksMenu", {}));
    EXPECT_EQ(BookmarksHTML::document(emptyMenu, "Favorites", "Menu"), emptyBar + "</DL><p>\n");

    SafariBookmarks looseOnly(folder("bar", "BookmarksBar", {}), std::nullopt, {link("1", "x", "https://x/")});
    EXPECT_EQ(BookmarksHTML::document(looseOnly, "Favorites", "Menu"),
              emptyBar +
                  "    <DT><H3>Menu</H3>\n"
                  "    <DL><p>\n"
                  "        <DT><A HREF=\"https://x/\">x</A>\n"
                  "    </DL><p>\n"
                  "</DL><p>\n");
}

TEST(BookmarksHTML, WritesWholeSecondsOnlyForDatesAfter1970) {
    struct Case {
        std::optional<double> dateAdded;
        std::string piece;
    };
    for (const Case& c : std::vector<Case>{
             {std::nullopt, ""},
             {0.0, ""},
             {-1.0, ""},
             {-2500.0, ""},
             {0.5, " ADD_DATE=\"0\""},
             {999.0, " ADD_DATE=\"0\""},
             {2500.0, " ADD_DATE=\"2\""},
             {1999.9, " ADD_DATE=\"1\""},
             {1700000000123.0, " ADD_DATE=\"1700000000\""},
             {9.2e18, " ADD_DATE=\"9200000000000000\""},
             {1e300, ""},
             {std::numeric_limits<double>::infinity(), ""},
             {std::nan(""), ""},
         }) {
        const std::string html =
            BookmarksHTML::document(std::vector<Section>{{"S", {link("1", "t", "https://a/", c.dateAdded)}, false}});
        const std::string line = "        <DT><A HREF=\"https://a/\"" + c.piece + ">t</A>\n";
        EXPECT_NE(html.find(line), std::string::npos) << (c.dateAdded ? *c.dateAdded : -0.0) << "\n" << html;
    }
}

TEST(BookmarksHTML, EscapesMarkupAndLineBreaksOnly) {
    struct Case {
        const char* text;
        const char* escaped;
    };
    for (const Case& c : std::vector<Case>{
             {"a & b < c > d", "a &amp; b &lt; c &gt; d"},
             {"&amp;", "&amp;amp;"},
             {"x\r\ny", "x y"},
             {"x\n\ny", "x  y"},
             {"x\r\ry", "x  y"},
             {"x\n\ry", "x  y"},
             {"\r\n\r\n", "  "},
             {"tab\tstays", "tab\tstays"},
             {"\"quotes\" 'stay'", "\"quotes\" 'stay'"},
             {"caf\xC3\xA9 \xE2\x98\x83", "caf\xC3\xA9 \xE2\x98\x83"},
             {"", ""},
         }) {
        EXPECT_EQ(BookmarksHTML::escape(c.text), c.escaped) << c.text;
    }
}

TEST(BookmarksHTML, TheImporterRulesReadRealBrowserExports) {
    for (const char* name : {"real/export-chrome.html", "real/export-brave.html", "real/export-vivaldi.html"}) {
        SCOPED_TRACE(name);
        auto imported = testing::importBookmarksHTML(fixture(name));
        ASSERT_FALSE(imported.empty());
        EXPECT_TRUE(imported.front().toolbar);
    }
    auto chrome = testing::importBookmarksHTML(fixture("real/export-chrome.html"));
    ASSERT_GE(chrome.size(), 2u);
    const Imported& guardian = chrome[1].children.at(0).children.at(0).children.at(0);
    EXPECT_EQ(guardian.title, "News, sport and opinion from the Guardian's global edition | The Guardian");
    EXPECT_EQ(guardian.url, "https://www.theguardian.com/international");
    EXPECT_EQ(guardian.addDate, 1644479850);
}

}  // namespace
}  // namespace quendral
