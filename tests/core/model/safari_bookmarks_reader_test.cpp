#include "core/model/safari_bookmarks_reader.h"

#include <random>

#include <gtest/gtest.h>
#include <plist/plist.h>
#include <unistd.h>

#include "core/support/atomic_file.h"
#include "tests/support/common/temporary_folder.h"

namespace quendral {
namespace {

const std::filesystem::path realFile = std::filesystem::path(QUENDRAL_FIXTURES) / "real/safari-Bookmarks.plist";

std::string realBytes() {
    return files::readFile(realFile);
}

// The same property list in the other encoding, made with the parser's own writer.
std::string asXML(const std::string& binary) {
    plist_t root = nullptr;
    plist_from_memory(binary.data(), static_cast<uint32_t>(binary.size()), &root);
    EXPECT_NE(root, nullptr);
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    std::string text(xml, length);
    plist_to_xml_free(xml);
    plist_free(root);
    return text;
}

std::string plist(const std::string& body) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">)" + body + "</plist>";
}

std::string list(const std::string& title, const std::string& children, const std::string& uuid = "") {
    std::string text = "<dict><key>WebBookmarkType</key><string>WebBookmarkTypeList</string>";
    if (!title.empty()) text += "<key>Title</key><string>" + title + "</string>";
    if (!uuid.empty()) text += "<key>WebBookmarkUUID</key><string>" + uuid + "</string>";
    return text + "<key>Children</key><array>" + children + "</array></dict>";
}

std::string leaf(const std::string& url, const std::string& title, const std::string& uuid = "u") {
    return "<dict><key>WebBookmarkType</key><string>WebBookmarkTypeLeaf</string><key>WebBookmarkUUID</key><string>" +
           uuid + "</string><key>URLString</key><string>" + url +
           "</string><key>URIDictionary</key><dict><key>title</key><string>" + title + "</string></dict></dict>";
}

std::string rootFile(const std::string& children, const std::string& version = "<integer>1</integer>") {
    return plist("<dict><key>WebBookmarkType</key><string>WebBookmarkTypeList</string>"
                 "<key>WebBookmarkFileVersion</key>" + version + "<key>Children</key><array>" + children +
                 "</array></dict>");
}

std::string barOnly() {
    return list("BookmarksBar", "");
}

SafariBookmarksError parseError(const std::string& bytes) {
    try {
        SafariBookmarksReader::parse(bytes);
    } catch (const SafariBookmarksError& error) {
        return error;
    }
    ADD_FAILURE() << "parsed without error";
    return SafariBookmarksError::fileNotFound();
}

TEST(SafariBookmarksReader, ReadsTheRealFileInBothEncodings) {
    auto binary = SafariBookmarksReader(realFile).read();
    auto xml = SafariBookmarksReader::parse(asXML(realBytes()));
    EXPECT_EQ(binary, xml);

    EXPECT_EQ(binary.favoritesBar.title, "BookmarksBar");
    ASSERT_EQ(binary.favoritesBar.children.size(), 2u);
    EXPECT_EQ(binary.favoritesBar.children[0].title, "Folder");
    EXPECT_EQ(binary.favoritesBar.children[0].children.size(), 1u);
    EXPECT_EQ(binary.favoritesBar.children[1].title, "DuckDuckGo");
    EXPECT_EQ(binary.favoritesBar.children[1].url, "https://duckduckgo.com/");
    ASSERT_TRUE(binary.bookmarksMenu);
    EXPECT_TRUE(binary.bookmarksMenu->children.empty());
    // The history proxy gives nothing and the reading list is skipped.
    ASSERT_EQ(binary.rootItems.size(), 1u);
    EXPECT_EQ(binary.rootItems[0].title, "Another Folder");
    EXPECT_EQ(binary.stats(), (BookmarkStats{3, 3, 3}));
    EXPECT_EQ(binary.rootItems[0].children[0].children[0].dateAdded, std::nullopt);
}

TEST(SafariBookmarksReader, FormatErrors) {
    struct Case {
        std::string name;
        std::string bytes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"garbage", "hello, world", "not a property list"},
        {"empty", "", "not a property list"},
        {"truncated xml", rootFile(barOnly()).substr(0, 200), "not a property list"},
        {"array root", plist("<array/>"), "unexpected root"},
        {"no children, version 2",
         plist("<dict><key>WebBookmarkType</key><string>WebBookmarkTypeList</string>"
               "<key>WebBookmarkFileVersion</key><integer>2</integer></dict>"),
         "unexpected root"},
        {"wrong root type",
         plist("<dict><key>WebBookmarkType</key><string>WebBookmarkTypeLeaf</string>"
               "<key>Children</key><array/></dict>"),
         "unexpected root"},
        {"child not a dictionary", rootFile(barOnly() + "<string>x</string>"), "unexpected root"},
        {"version 2", rootFile(barOnly(), "<integer>2</integer>"), "file version 2"},
        {"version -1", rootFile(barOnly(), "<integer>-1</integer>"), "file version -1"},
        {"version as string", rootFile(barOnly(), "<string>1</string>"), "file version missing"},
        {"version as real", rootFile(barOnly(), "<real>1</real>"), "file version missing"},
        {"version missing",
         plist("<dict><key>WebBookmarkType</key><string>WebBookmarkTypeList</string>"
               "<key>Children</key><array/></dict>"),
         "file version missing"},
        {"no children", rootFile(""), "BookmarksBar missing"},
        {"bar as leaf", rootFile(leaf("https://a/", "BookmarksBar")), "BookmarksBar missing"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseError(c.bytes), SafariBookmarksError::unrecognizedFormat(c.text)) << c.name;
    }
}

TEST(SafariBookmarksReader, TopLevelLists) {
    auto tree = SafariBookmarksReader::parse(rootFile(
        list("BookmarksBar", leaf("https://first/", "first"), "bar1") + leaf("https://loose/", "loose", "l") +
        list("com.apple.ReadingList", leaf("https://later/", "later")) +
        "<dict><key>WebBookmarkType</key><string>WebBookmarkTypeLeaf</string><key>Title</key>"
        "<string>BookmarksBar</string><key>URLString</key><string>https://leafbar/</string></dict>" +
        list("BookmarksBar", leaf("https://second/", "second"), "bar2") + list("", "", "untitled")));
    EXPECT_EQ(tree.favoritesBar.id, "bar2");
    EXPECT_EQ(tree.favoritesBar.children, std::vector<BookmarkNode>{BookmarkNode::bookmark("u", "second", "https://second/")});
    EXPECT_EQ(tree.bookmarksMenu, std::nullopt);
    EXPECT_EQ(tree.rootItems, (std::vector<BookmarkNode>{BookmarkNode::bookmark("l", "loose", "https://loose/"),
                                                          BookmarkNode::bookmark("", "", "https://leafbar/"),
                                                          BookmarkNode::folder("untitled", "")}));
    EXPECT_EQ(json::write(tree.toJson()).find("bookmarksMenu"), std::string::npos);
}

TEST(SafariBookmarksReader, NodeRules) {
    const std::string children =
        // no URLString: dropped
        "<dict><key>WebBookmarkType</key><string>WebBookmarkTypeLeaf</string></dict>"
        // no "title" in URIDictionary, and its own Title unused
        "<dict><key>WebBookmarkType</key><string>WebBookmarkTypeLeaf</string><key>Title</key><string>own</string>"
        "<key>URLString</key><string>https://a/</string><key>URIDictionary</key><dict/></dict>"
        // empty dictionary, unknown type, type not a string: dropped
        "<dict/><dict><key>WebBookmarkType</key><string>WebBookmarkTypeProxy</string></dict>"
        "<dict><key>WebBookmarkType</key><integer>3</integer></dict>" +
        // a folder whose children hold one non-dictionary: no children at all
        list("mixed", leaf("https://b/", "b") + "<string>odd</string>") +
        // invalid UTF-8 is repaired
        leaf("https://c/", "bad\xFFtitle", "c");
    auto tree = SafariBookmarksReader::parse(rootFile(list("BookmarksBar", children, "bar")));
    EXPECT_EQ(tree.favoritesBar.children,
              (std::vector<BookmarkNode>{BookmarkNode::bookmark("", "", "https://a/"), BookmarkNode::folder("", "mixed"),
                                         BookmarkNode::bookmark("c", "bad\uFFFDtitle", "https://c/")}));
    EXPECT_NO_THROW(json::write(tree.toJson()));
}

TEST(SafariBookmarksReader, RefusesNestingBeyondTheLimit) {
    std::string deep;
    for (int i = 0; i < 2000; ++i) deep += "<array>";
    for (int i = 0; i < 2000; ++i) deep += "</array>";
    EXPECT_EQ(parseError(plist(deep)), SafariBookmarksError::unrecognizedFormat("not a property list"));

    // A folder 200 levels deep is fine.
    std::string folders = leaf("https://deep/", "deep");
    for (int i = 0; i < 200; ++i) folders = list("f", folders);
    auto tree = SafariBookmarksReader::parse(rootFile(list("BookmarksBar", folders)));
    EXPECT_EQ(tree.stats().maxDepth, 201);
    EXPECT_EQ(tree.bookmarkURLs(), std::vector<std::string>{"https://deep/"});
}

TEST(SafariBookmarksReader, RefusesNestingHiddenFromTheCount) {
    // Closing tags where the parser skips them (an instruction, a declaration,
    // an attribute) must not offset the openings.
    const std::vector<std::pair<std::string, std::string>> tricks = {
        {"<array><?x </array></array> ?>", "</array>"},
        {"<array><true x=\"</array>\"/>", "</array>"},
        {"<dict><!-- </dict> --><key>k</key>", "</dict>"},
        {"<array><!DOCTYPE x [ </array> ]>", "</array>"},
        {"<array><true x='\"'/><?x \"?>\" </array> ?>", "</array>"},
    };
    for (const auto& [open, close] : tricks) {
        std::string deep;
        for (int i = 0; i < 2000; ++i) deep += open;
        for (int i = 0; i < 2000; ++i) deep += close;
        EXPECT_EQ(parseError(plist(deep)), SafariBookmarksError::unrecognizedFormat("not a property list")) << open;
    }
    std::string hidden = "<!DOCTYPE plist [";
    for (int i = 0; i < 2000; ++i) hidden += "</array>";
    hidden += "]>";
    for (int i = 0; i < 2000; ++i) hidden += "<array>";
    for (int i = 0; i < 2000; ++i) hidden += "</array>";
    EXPECT_EQ(parseError(hidden), SafariBookmarksError::unrecognizedFormat("not a property list"));
}

// A binary property list of `depth` arrays, each holding the next, with
// references and offsets of the given widths.
std::string deepBinary(uint32_t depth, int refSize = 4, int offsetSize = 8) {
    std::string bytes = "bplist00";
    std::vector<uint64_t> offsets;
    auto put = [&](uint64_t value, int size) {
        for (int i = size - 1; i >= 0; --i) {
            bytes.push_back(i < 8 ? static_cast<char>((value >> (8 * i)) & 0xFF) : '\0');
        }
    };
    for (uint32_t i = 0; i < depth; ++i) {
        offsets.push_back(bytes.size());
        bytes.push_back('\xA1');
        put(i + 1, refSize);
    }
    offsets.push_back(bytes.size());
    bytes.push_back('\xA0');
    uint64_t table = bytes.size();
    for (uint64_t offset : offsets) put(offset, offsetSize);
    bytes.append(6, '\0');
    bytes.push_back(static_cast<char>(offsetSize));
    bytes.push_back(static_cast<char>(refSize));
    put(offsets.size(), 8);
    put(0, 8);
    put(table, 8);
    return bytes;
}

TEST(SafariBookmarksReader, RefusesDeepBinaryAndCycles) {
    EXPECT_EQ(parseError(deepBinary(100000)), SafariBookmarksError::unrecognizedFormat("not a property list"));
    // The parser reads only the last 8 bytes of wider fields; so does the count.
    EXPECT_EQ(parseError(deepBinary(100000, 9, 8)), SafariBookmarksError::unrecognizedFormat("not a property list"));
    EXPECT_EQ(parseError(deepBinary(100000, 4, 16)), SafariBookmarksError::unrecognizedFormat("not a property list"));
    EXPECT_EQ(parseError(deepBinary(10, 9, 16)), SafariBookmarksError::unrecognizedFormat("unexpected root"));
    // Shallow binary arrays parse and are refused for their root only.
    EXPECT_EQ(parseError(deepBinary(10)), SafariBookmarksError::unrecognizedFormat("unexpected root"));
    std::string cycle = deepBinary(3);
    cycle[8 + 5 * 2 + 1 + 3] = 0;  // the third array refers back to the first
    EXPECT_EQ(parseError(cycle), SafariBookmarksError::unrecognizedFormat("not a property list"));
}

TEST(SafariBookmarksReader, DamagedFilesNeverCrash) {
    const std::string binary = realBytes();
    const std::string xml = asXML(binary);
    auto attempt = [](const std::string& bytes) {
        try {
            SafariBookmarksReader::parse(bytes);
        } catch (const SafariBookmarksError&) {
        }
    };
    for (std::size_t length = 0; length < binary.size(); ++length) attempt(binary.substr(0, length));
    for (std::size_t length = 0; length < xml.size(); length += 7) attempt(xml.substr(0, length));
    std::mt19937 random(20250314);
    for (int round = 0; round < 400; ++round) {
        std::string damaged = round % 2 ? binary : xml;
        for (int flips = 0; flips < 4; ++flips) {
            damaged[random() % damaged.size()] = static_cast<char>(random() & 0xFF);
        }
        attempt(damaged);
    }
}

SafariBookmarksError readError(const std::filesystem::path& path) {
    try {
        SafariBookmarksReader(path).read();
    } catch (const SafariBookmarksError& error) {
        return error;
    }
    ADD_FAILURE() << "read without error";
    return SafariBookmarksError::unrecognizedFormat("");
}

TEST(SafariBookmarksReader, FileErrors) {
    testing::TemporaryFolder folder;
    EXPECT_EQ(readError(folder / "missing.plist"), SafariBookmarksError::fileNotFound());
    EXPECT_EQ(readError(folder / "missing/Bookmarks.plist"), SafariBookmarksError::fileNotFound());
    EXPECT_EQ(readError(folder.path()), SafariBookmarksError::unrecognizedFormat("unreadable file: Is a directory"));
}

TEST(SafariBookmarksReader, RefusedReadIsMissingPermission) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    testing::TemporaryFolder folder;
    files::writeAtomically(folder / "locked.plist", rootFile(barOnly()), 0000);
    EXPECT_EQ(readError(folder / "locked.plist"), SafariBookmarksError::permissionDenied());
}

TEST(SafariBookmarksReader, DefaultLocationFollowsHome) {
    testing::TemporaryHome home;
    EXPECT_EQ(SafariBookmarksReader::defaultURL(), home.path() / "Library/Safari/Bookmarks.plist");
    files::writeAtomically(home.path() / "Library/Safari/Bookmarks.plist", rootFile(barOnly()));
    EXPECT_EQ(SafariBookmarksReader(SafariBookmarksReader::defaultURL()).read().favoritesBar.title, "BookmarksBar");
}

}  // namespace
}  // namespace quendral
