/*
 * Tests for reading Safari bookmark property lists, in XML or binary, into a tree with a
 * favourites bar, an optional bookmarks menu and loose root items. Small builders (list, leaf,
 * rootFile, barOnly) write XML fixtures. Some tests turn those fixtures into binary through the
 * fixtures header, or patch single bytes in them to reach cases the XML cannot express. Tests call
 * parse on bytes or read on a path. parseError and readError turn the thrown SafariBookmarksError
 * into a value that can be compared with an expected error. The tests share no state beyond the
 * real sample file and can run in any order.
 */
#include "core/model/safari_bookmarks_reader.h"

#include <random>

#include <gtest/gtest.h>
#include <plist/plist.h>
#include <unistd.h>

#include "core/support/atomic_file.h"
#include "core/support/json_writer.h"
#include "tests/core/model/property_list_fixtures.h"
#include "tests/support/common/temporary_folder.h"

namespace quendral {
namespace {

using testing::binaryPlist;
using testing::deepBinary;
using testing::overwritten;
using testing::plistDocument;

// The one real Safari file, stored binary; the first test compares it with its own XML conversion,
// and the damage test takes it as its starting point.
const std::filesystem::path realFile = std::filesystem::path(QUENDRAL_FIXTURES) / "real/safari-Bookmarks.plist";

std::string realBytes() {
    return files::readFile(realFile);
}

// The same property list in the other encoding, made with the parser's own writer.
std::string asXML(const std::string& binary) {
    plist_t root = nullptr;
    // plist_from_memory accepts either encoding, so this also works on XML input; EXPECT_NE only
    // records a failure and lets the conversion go on.
    plist_from_memory(binary.data(), static_cast<uint32_t>(binary.size()), &root);
    EXPECT_NE(root, nullptr);
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    std::string text(xml, length);
    // The text comes from the library and is freed with its own release call, apart from the tree
    // it was written from.
    plist_to_xml_free(xml);
    plist_free(root);
    return text;
}

// Title and WebBookmarkUUID are left out when empty, so list("", "", "untitled") is a folder with
// an id and no title; Children is always written, even when empty.
std::string list(const std::string& title, const std::string& children, const std::string& uuid = "") {
    std::string text = "<dict><key>WebBookmarkType</key><string>WebBookmarkTypeList</string>";
    if (!title.empty()) text += "<key>Title</key><string>" + title + "</string>";
    if (!uuid.empty()) text += "<key>WebBookmarkUUID</key><string>" + uuid + "</string>";
    return text + "<key>Children</key><array>" + children + "</array></dict>";
}

// The title goes into URIDictionary's "title" key, which is where the reader takes a bookmark's
// title from; NodeRules shows that a leaf's own Title key is ignored.
std::string leaf(const std::string& url, const std::string& title, const std::string& uuid = "u") {
    return "<dict><key>WebBookmarkType</key><string>WebBookmarkTypeLeaf</string><key>WebBookmarkUUID</key><string>" +
           uuid + "</string><key>URLString</key><string>" + url +
           "</string><key>URIDictionary</key><dict><key>title</key><string>" + title + "</string></dict></dict>";
}

// The version is raw XML rather than a number, so tests can pass a string, a real or an
// out-of-range integer; the default 1 is the value the passing tests use.
std::string rootFile(const std::string& children, const std::string& version = "<integer>1</integer>") {
    return plistDocument("<dict><key>WebBookmarkType</key><string>WebBookmarkTypeList</string>"
                 "<key>WebBookmarkFileVersion</key>" + version + "<key>Children</key><array>" + children +
                 "</array></dict>");
}

// The smallest child that satisfies the BookmarksBar check: a titled list with no children.
std::string barOnly() {
    return list("BookmarksBar", "");
}

SafariBookmarksError parseError(const std::string& bytes) {
    try {
        SafariBookmarksReader::parse(bytes);
    } catch (const SafariBookmarksError& error) {
        return error;
    }
    // If parsing succeeds, the test fails here, and fileNotFound is returned because no parse case
    // expects it, so the caller's comparison fails too.
    ADD_FAILURE() << "parsed without error";
    return SafariBookmarksError::fileNotFound();
}

TEST(SafariBookmarksReader, ReadsTheRealFileInBothEncodings) {
    auto binary = SafariBookmarksReader(realFile).read();
    auto xml = SafariBookmarksReader::parse(asXML(realBytes()));
    // Equality here means the binary decoder and the XML decoder build the same tree from the same
    // content.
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

// The cases show the order of the checks: a root without Children is "unexpected root" even with
// version 2, so the root's shape is checked before its version. A version of the wrong type counts
// as missing, not as wrong.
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
        {"array root", plistDocument("<array/>"), "unexpected root"},
        {"no children, version 2",
         plistDocument("<dict><key>WebBookmarkType</key><string>WebBookmarkTypeList</string>"
               "<key>WebBookmarkFileVersion</key><integer>2</integer></dict>"),
         "unexpected root"},
        {"wrong root type",
         plistDocument("<dict><key>WebBookmarkType</key><string>WebBookmarkTypeLeaf</string>"
               "<key>Children</key><array/></dict>"),
         "unexpected root"},
        {"child not a dictionary", rootFile(barOnly() + "<string>x</string>"), "unexpected root"},
        {"version 2", rootFile(barOnly(), "<integer>2</integer>"), "file version 2"},
        {"version -1", rootFile(barOnly(), "<integer>-1</integer>"), "file version -1"},
        {"version as string", rootFile(barOnly(), "<string>1</string>"), "file version missing"},
        {"version as real", rootFile(barOnly(), "<real>1</real>"), "file version missing"},
        {"version missing",
         plistDocument("<dict><key>WebBookmarkType</key><string>WebBookmarkTypeList</string>"
               "<key>Children</key><array/></dict>"),
         "file version missing"},
        {"no children", rootFile(""), "BookmarksBar missing"},
        {"bar as leaf", rootFile(leaf("https://a/", "BookmarksBar")), "BookmarksBar missing"},
    };
    for (const auto& c : cases) {
        // The case name goes into the failure message, so a failing entry can be told apart inside
        // the loop.
        EXPECT_EQ(parseError(c.bytes), SafariBookmarksError::unrecognizedFormat(c.text)) << c.name;
    }
}

TEST(SafariBookmarksReader, TopLevelLists) {
    // Eight top-level children. These cover two bars, a loose leaf, the reading list, a leaf
    // titled BookmarksBar and an untitled folder.
    auto tree = SafariBookmarksReader::parse(rootFile(
        list("BookmarksBar", leaf("https://first/", "first"), "bar1") + leaf("https://loose/", "loose", "l") +
        list("com.apple.ReadingList", leaf("https://later/", "later")) +
        "<dict><key>WebBookmarkType</key><string>WebBookmarkTypeLeaf</string><key>Title</key>"
        "<string>BookmarksBar</string><key>URLString</key><string>https://leafbar/</string></dict>" +
        list("BookmarksBar", leaf("https://second/", "second"), "bar2") + list("", "", "untitled")));
    // When there are two BookmarksBar lists, the later one, bar2, becomes the favourites bar and
    // the earlier one is not kept.
    EXPECT_EQ(tree.favoritesBar.id, "bar2");
    EXPECT_EQ(tree.favoritesBar.children, std::vector<BookmarkNode>{BookmarkNode::bookmark("u", "second", "https://second/")});
    EXPECT_EQ(tree.bookmarksMenu, std::nullopt);
    // The leaf titled BookmarksBar is not taken as the bar and stays a root item, with an empty id
    // and title because it has no UUID and no URIDictionary.
    EXPECT_EQ(tree.rootItems, (std::vector<BookmarkNode>{BookmarkNode::bookmark("l", "loose", "https://loose/"),
                                                          BookmarkNode::bookmark("", "", "https://leafbar/"),
                                                          BookmarkNode::folder("untitled", "")}));
    // With no bookmarks menu, the JSON leaves the key out rather than writing a null.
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
    // Seven children go in. Only three of them come out as nodes, as the expectation below lists.
    auto tree = SafariBookmarksReader::parse(rootFile(list("BookmarksBar", children, "bar")));
    // The "mixed" folder is kept but left empty, because one child that is not a dictionary
    // discards all of its children.
    EXPECT_EQ(tree.favoritesBar.children,
              (std::vector<BookmarkNode>{BookmarkNode::bookmark("", "", "https://a/"), BookmarkNode::folder("", "mixed"),
                                         BookmarkNode::bookmark("c", "bad\uFFFDtitle", "https://c/")}));
    // Because the invalid byte was replaced by U+FFFD, the JSON writer gets valid UTF-8.
    EXPECT_NO_THROW(json::write(tree.toJson()));
}

// The favourites bar of a file whose bar holds one bookmark with this title.
std::string titleInBar(const std::string& bytes) {
    SafariBookmarks tree = SafariBookmarksReader::parse(bytes);
    // Reporting the count instead of indexing keeps a wrong result readable in the failure message
    // and avoids reading past the end.
    if (tree.favoritesBar.children.size() != 1) return "(" + std::to_string(tree.favoritesBar.children.size()) + " items)";
    return tree.favoritesBar.children[0].title;
}

std::string utf16(const std::string& utf8, bool bigEndian, bool mark) {
    // The input is decoded to code points first, so characters beyond the BMP can be split into
    // surrogates below.
    std::u32string scalars = text::scalars(utf8);
    std::string out;
    auto put = [&](char32_t unit) {
        char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        out += bigEndian ? std::string{high, low} : std::string{low, high};
    };
    // U+FEFF written in the chosen byte order is the byte order mark.
    if (mark) put(0xFEFF);
    for (char32_t scalar : scalars) {
        if (scalar < 0x10000) {
            put(scalar);
        } else {
            // For example, U+1F600 minus 0x10000 is 0xF600: the high unit is 0xD800 + (0xF600 >>
            // 10) = 0xD83D and the low unit is 0xDC00 + 0x200 = 0xDE00.
            put(0xD800 + ((scalar - 0x10000) >> 10));
            put(0xDC00 + ((scalar - 0x10000) & 0x3FF));
        }
    }
    return out;
}

TEST(SafariBookmarksReader, ReadsXMLWithAByteOrderMarkAndInUTF16) {
    const std::string title = "Caf\u00e9 \U0001F600";
    const std::string file = rootFile(list("BookmarksBar", leaf("https://a/", title)));
    ASSERT_EQ(titleInBar(file), title);
    std::string declaredUTF16 = file;
    // The declaration is changed to UTF-16 for the UTF-16 variants; the UTF-8 variant with a mark
    // keeps the original file as it is.
    declaredUTF16.replace(declaredUTF16.find("UTF-8"), 5, "UTF-16");
    const std::vector<std::pair<std::string, std::string>> encodings = {
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + file},
        {"UTF-16 big-endian with a mark", utf16(declaredUTF16, true, true)},
        {"UTF-16 little-endian with a mark", utf16(declaredUTF16, false, true)},
        {"UTF-16 big-endian", utf16(declaredUTF16, true, false)},
        {"UTF-16 little-endian", utf16(declaredUTF16, false, false)},
    };
    for (const auto& [name, bytes] : encodings) {
        try {
            // A thrown error is reported with its variant's name instead of ending the loop, so
            // every encoding gets checked.
            EXPECT_EQ(titleInBar(bytes), title) << name;
        } catch (const SafariBookmarksError& error) {
            ADD_FAILURE() << name << ": " << error.what();
        }
    }
    // A lone surrogate in UTF-16 text is replaced, never dropped.
    std::string lone = utf16(rootFile(list("BookmarksBar", leaf("https://a/", "a\uE000b"))), false, true);
    EXPECT_EQ(titleInBar(overwritten(lone, std::string("\x00\xE0", 2), std::string("\x00\xD8", 2))), "a\uFFFDb");
}

TEST(SafariBookmarksReader, VersionsBeyondTheSignedRangeAreTheirOwnNumber) {
    // 9223372036854775807 is the largest signed 64-bit value. The next two entries are beyond it
    // and must be reported as the unsigned number, not wrapped to a negative one.
    const std::vector<std::pair<std::string, std::string>> versions = {
        {"9223372036854775807", "file version 9223372036854775807"},
        {"9223372036854775808", "file version 9223372036854775808"},
        {"18446744073709551615", "file version 18446744073709551615"},
        {"-9223372036854775808", "file version -9223372036854775808"},
        {"-1", "file version -1"},
    };
    for (const auto& [version, text] : versions) {
        std::string xml = rootFile(barOnly(), "<integer>" + version + "</integer>");
        EXPECT_EQ(parseError(xml), SafariBookmarksError::unrecognizedFormat(text)) << version;
        // The same versions are checked again after conversion to binary, where the integer is
        // stored in the binary layout.
        EXPECT_EQ(parseError(binaryPlist(xml)), SafariBookmarksError::unrecognizedFormat(text)) << version << " binary";
    }
}

struct SurrogateCase {
    const char* name;
    // Eight bytes: four 16-bit units that replace the four private-use characters in the binary
    // title.
    std::string units;  // big-endian code units in place of the four of the placeholder
    std::string title;
};

// Binary strings are UTF-16: a lone surrogate becomes U+FFFD instead of vanishing.
TEST(SafariBookmarksReader, LoneSurrogatesInBinaryStringsAreReplaced) {
    // U+E000 to U+E003 as big-endian units. The non-ASCII characters make the writer store the
    // whole title as UTF-16, so these eight bytes sit between x and y.
    const std::string placeholder("\xE0\x00\xE0\x01\xE0\x02\xE0\x03", 8);
    const std::string binary =
        binaryPlist(rootFile(list("BookmarksBar", leaf("https://a/", "x\uE000\uE001\uE002\uE003y"))));
    const std::vector<SurrogateCase> cases = {
        {"lone high", std::string("\xD8\x00\x00\x41\x00\x42\x00\x43", 8), "x\uFFFD" "ABCy"},
        {"lone low", std::string("\xDC\x00\x00\x41\x00\x42\x00\x43", 8), "x\uFFFD" "ABCy"},
        {"high before a pair", std::string("\xD8\x3D\xD8\x3D\xDE\x00\x00\x41", 8), "x\uFFFD\U0001F600Ay"},
        {"pair", std::string("\xD8\x3D\xDE\x00\x00\x41\x00\x42", 8), "x\U0001F600" "ABy"},
        {"high last", std::string("\x00\x41\x00\x42\x00\x43\xD8\x00", 8), "xABC\uFFFDy"},
        {"two lows", std::string("\xDC\x00\xDC\x00\x00\x41\x00\x42", 8), "x\uFFFD\uFFFD" "ABy"},
    };
    for (const SurrogateCase& c : cases) {
        EXPECT_EQ(titleInBar(overwritten(binary, placeholder, c.units)), c.title) << c.name;
    }
}

// A binary dictionary may have keys of any kind; one that is not a string
// makes it no dictionary with string keys, which the file's rules cover.
TEST(SafariBookmarksReader, ADictionaryWithAKeyThatIsNoStringIsNoDictionary) {
    // "KEYX" as a string (marker 0x54) becomes a four-byte integer (marker 0x12).
    const std::string key = "<key>KEYX</key><string>v</string>";
    // Only the marker byte changes. The four key bytes become the payload of a four-byte integer,
    // so the offsets and lengths in the rest of the file stay valid.
    auto withIntegerKey = [](const std::string& xml) { return overwritten(binaryPlist(xml), "\x54KEYX", "\x12KEYX"); };
    // substr(6) drops the opening "<dict>" of the given dictionary, so the patched key becomes its
    // first entry.
    auto keyed = [&](const std::string& dict) { return "<dict>" + key + dict.substr(6); };

    // In a folder's children: that folder has none; the rest of the file stands.
    SafariBookmarks tree = SafariBookmarksReader::parse(withIntegerKey(rootFile(
        list("BookmarksBar", list("odd", keyed(leaf("https://a/", "a"))) + leaf("https://b/", "b", "b")))));
    // The bad key is inside a child of "odd", so "odd" keeps its title but loses every child; the
    // sibling bookmark b is untouched.
    EXPECT_EQ(tree.favoritesBar.children, (std::vector<BookmarkNode>{BookmarkNode::folder("", "odd"),
                                                                     BookmarkNode::bookmark("b", "b", "https://b/")}));
    // As a bookmark's URIDictionary: no title.
    std::string uri = leaf("https://c/", "c", "c");
    // This puts the key at the start of the URIDictionary, so the title lookup fails there and not
    // in the bookmark's own dictionary.
    uri.replace(uri.find("<dict><key>title</key>"), 6, "<dict>" + key);
    EXPECT_EQ(titleInBar(withIntegerKey(rootFile(list("BookmarksBar", uri)))), "");
    // At the top: the root, or one of its children.
    EXPECT_EQ(parseError(withIntegerKey(rootFile(keyed(barOnly())))),
              SafariBookmarksError::unrecognizedFormat("unexpected root"));
    std::string root = rootFile(barOnly());
    root.replace(root.find("<dict>"), 6, "<dict>" + key);
    EXPECT_EQ(parseError(withIntegerKey(root)), SafariBookmarksError::unrecognizedFormat("unexpected root"));
}

TEST(SafariBookmarksReader, RefusesNestingBeyondTheLimit) {
    std::string deep;
    for (int i = 0; i < 2000; ++i) deep += "<array>";
    for (int i = 0; i < 2000; ++i) deep += "</array>";
    // 2000 nested arrays are past the nesting limit. They are refused as "not a property list"
    // before any check of the root's shape.
    EXPECT_EQ(parseError(plistDocument(deep)), SafariBookmarksError::unrecognizedFormat("not a property list"));

    // A folder 200 levels deep is fine.
    std::string folders = leaf("https://deep/", "deep");
    // 200 folders around one leaf: the bar's content is 201 levels deep, as maxDepth shows.
    for (int i = 0; i < 200; ++i) folders = list("f", folders);
    auto tree = SafariBookmarksReader::parse(rootFile(list("BookmarksBar", folders)));
    EXPECT_EQ(tree.stats().maxDepth, 201);
    EXPECT_EQ(tree.bookmarkURLs(), std::vector<std::string>{"https://deep/"});
}

TEST(SafariBookmarksReader, RefusesDeepBinaryAndCycles) {
    EXPECT_EQ(parseError(deepBinary(100000)), SafariBookmarksError::unrecognizedFormat("not a property list"));
    // The parser reads only the last 8 bytes of wider fields; so does the count.
    EXPECT_EQ(parseError(deepBinary(100000, 9, 8)), SafariBookmarksError::unrecognizedFormat("not a property list"));
    EXPECT_EQ(parseError(deepBinary(100000, 4, 16)), SafariBookmarksError::unrecognizedFormat("not a property list"));
    // Both wide fields are cut to their last 8 bytes, so the ten arrays still decode and fail only
    // for having an array as the root.
    EXPECT_EQ(parseError(deepBinary(10, 9, 16)), SafariBookmarksError::unrecognizedFormat("unexpected root"));
    // Shallow binary arrays parse and are refused for their root only.
    EXPECT_EQ(parseError(deepBinary(10)), SafariBookmarksError::unrecognizedFormat("unexpected root"));
    std::string cycle = deepBinary(3);
    // The header is 8 bytes, and each array with one four-byte reference takes 5 bytes, so the
    // third array starts at 8 + 10. One byte on is its reference, and 3 more is that reference's
    // last byte; setting it to 0 points it at object 0.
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
    // Every truncation of the binary file is tried. For the longer XML text, every seventh length
    // is tried.
    for (std::size_t length = 0; length < binary.size(); ++length) attempt(binary.substr(0, length));
    for (std::size_t length = 0; length < xml.size(); length += 7) attempt(xml.substr(0, length));
    // A fixed seed makes the damaged inputs the same on every run, so a failure can be reproduced.
    std::mt19937 random(20250314);
    for (int round = 0; round < 400; ++round) {
        // Odd rounds damage the binary file and even rounds the XML, with four random byte
        // overwrites each.
        std::string damaged = round % 2 ? binary : xml;
        for (int flips = 0; flips < 4; ++flips) {
            damaged[random() % damaged.size()] = static_cast<char>(random() & 0xFF);
        }
        // Only SafariBookmarksError is caught, so any other exception, or a crash, fails the test.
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
    // An empty-text format error is returned here, since no file-error case expects it, so the
    // comparison fails.
    return SafariBookmarksError::unrecognizedFormat("");
}

TEST(SafariBookmarksReader, FileErrors) {
    testing::TemporaryFolder folder;
    EXPECT_EQ(readError(folder / "missing.plist"), SafariBookmarksError::fileNotFound());
    // A missing parent folder is reported the same way as a missing file.
    EXPECT_EQ(readError(folder / "missing/Bookmarks.plist"), SafariBookmarksError::fileNotFound());
    // A directory exists but cannot be read as a file. The system's reason is part of the error
    // text.
    EXPECT_EQ(readError(folder.path()), SafariBookmarksError::unrecognizedFormat("unreadable file: Is a directory"));
}

TEST(SafariBookmarksReader, RefusedReadIsMissingPermission) {
    // Root is skipped because mode 0000 does not stop root from reading, so the read would
    // succeed.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    testing::TemporaryFolder folder;
    // The file is written with no permission bits, so reading it should be refused.
    files::writeAtomically(folder / "locked.plist", rootFile(barOnly()), 0000);
    EXPECT_EQ(readError(folder / "locked.plist"), SafariBookmarksError::permissionDenied());
}

TEST(SafariBookmarksReader, DefaultLocationFollowsHome) {
    testing::TemporaryFolder home;
    UserPaths paths = UserPaths::underHome(home.path());
    // The default path is built only from the given home, under Library/Safari/Bookmarks.plist.
    EXPECT_EQ(SafariBookmarksReader::defaultURL(paths), home.path() / "Library/Safari/Bookmarks.plist");
    files::writeAtomically(home.path() / "Library/Safari/Bookmarks.plist", rootFile(barOnly()));
    EXPECT_EQ(SafariBookmarksReader(SafariBookmarksReader::defaultURL(paths)).read().favoritesBar.title, "BookmarksBar");
}

}  // namespace
}  // namespace quendral
