/*
 * Reads Safari's bookmarks property list into a SafariBookmarks value of a bar, an optional menu
 * and loose root items. read() loads the file and turns file errors into SafariBookmarksError
 * kinds, then hands the bytes to parse(). parse() first offers them to BinaryBookmarksReader;
 * failing that, it rewrites them into a form libplist reads, checks size and nesting depth,
 * parses, validates the root and file version, and sorts the root's children by type and title.
 * Each subtree is built by makeNode, which calls shallowNode for one dictionary at a time and
 * walks children with an explicit stack. Strings are repaired to valid UTF-8 as they are read.
 */
#include "core/model/safari_bookmarks_reader.h"

#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <plist/plist.h>

#include "core/model/binary_bookmarks_reader.h"
#include "core/model/binary_property_list.h"
#include "core/model/property_list_nesting.h"
#include "core/support/atomic_file.h"
#include "core/support/text_key.h"

namespace quendral {
namespace {

// shallowNode compares these byte for byte, while entryIs compares them with
// text::canonicallyEqual.
constexpr std::string_view listType = "WebBookmarkTypeList";
constexpr std::string_view leafType = "WebBookmarkTypeLeaf";

using PlistHandle = std::unique_ptr<void, decltype(&plist_free)>;

// ---- what the parser is given ----

// UTF-16 text as UTF-8; a lone surrogate, or a last odd byte, becomes U+FFFD.
std::string utf16ToUTF8(std::string_view bytes, bool bigEndian) {
    // Code unit i from bytes 2i and 2i+1; for example 0x00 0x3C gives 0x003C when big-endian and
    // 0x3C00 when little-endian.
    auto unit = [&](std::size_t i) {
        auto first = static_cast<unsigned char>(bytes[2 * i]), second = static_cast<unsigned char>(bytes[2 * i + 1]);
        return bigEndian ? (char32_t{first} << 8) | second : (char32_t{second} << 8) | first;
    };
    // A trailing odd byte is not part of any unit; it is handled after the loop.
    const std::size_t units = bytes.size() / 2;
    std::u32string scalars;
    scalars.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        char32_t current = unit(i);
        bool high = current >= 0xD800 && current <= 0xDBFF;
        // At the last unit, next is 0, which is no low surrogate, so a final high surrogate falls
        // to the U+FFFD branch.
        char32_t next = i + 1 < units ? unit(i + 1) : 0;
        if (high && next >= 0xDC00 && next <= 0xDFFF) {
            // A high and low pair joins into one scalar; for example D83D DE00 gives 0x10000 +
            // (0x3D << 10) + 0x200 = 0x1F600.
            scalars.push_back(0x10000 + ((current - 0xD800) << 10) + (next - 0xDC00));
            // Skips the low half just consumed.
            ++i;
        } else {
            // Any surrogate left here is unpaired, a lone high or a low with no high before it,
            // and becomes U+FFFD.
            scalars.push_back(current >= 0xD800 && current <= 0xDFFF ? char32_t{0xFFFD} : current);
        }
    }
    if (bytes.size() % 2 != 0) scalars.push_back(0xFFFD);
    return text::utf8(scalars);
}

// The parser reads XML only as UTF-8 without a byte-order mark, drops lone
// surrogates from binary strings and refuses a whole binary file for one
// dictionary key that is not a string. The bytes are brought into the form it
// reads as the file means; the encoding named in an XML declaration is ignored
// by the parser, so it may stay.
std::string parserInput(std::string_view bytes) {
    using namespace std::string_view_literals;
    // A binary list is recognized first and returned as BinaryPropertyList's mended bytes, so the
    // text checks below see only non-binary input.
    if (auto layout = BinaryPropertyList::of(bytes)) return layout->mended();
    // A leading UTF-8 mark is dropped, since the parser reads UTF-8 only without it.
    if (bytes.starts_with("\xEF\xBB\xBF"sv)) return std::string(bytes.substr(3));
    // Byte-order marks select the endianness; the mark itself is not converted.
    if (bytes.starts_with("\xFE\xFF"sv)) return utf16ToUTF8(bytes.substr(2), true);
    if (bytes.starts_with("\xFF\xFE"sv)) return utf16ToUTF8(bytes.substr(2), false);
    // Without a mark, XML in UTF-16 shows by its first character "<".
    if (bytes.starts_with("\0<"sv)) return utf16ToUTF8(bytes, true);
    if (bytes.starts_with("<\0"sv)) return utf16ToUTF8(bytes, false);
    // Anything else goes to the parser unchanged, and the parser decides whether it is a property
    // list.
    return std::string(bytes);
}

// ---- reading the parsed property list ----

[[noreturn]] void unrecognized(const char* text) {
    // Every format failure in this file throws through here; [[noreturn]] lets callers use it
    // inside a condition with no return after it.
    throw SafariBookmarksError::unrecognizedFormat(text);
}

// Null-safe, so a missing key and a value of the wrong type are treated alike by every caller.
bool isType(plist_t node, plist_type type) {
    return node != nullptr && plist_get_node_type(node) == type;
}

// Strings are repaired here so that ill-formed UTF-8 never travels further.
std::optional<std::string> stringValue(plist_t node) {
    // No value for a non-string, which lets callers tell an absent entry from an empty string.
    if (!isType(node, PLIST_STRING)) return std::nullopt;
    std::uint64_t length = 0;
    const char* bytes = plist_get_string_ptr(node, &length);
    // A string node with no bytes reads as empty.
    if (bytes == nullptr) return std::string();
    return text::repairedUTF8(std::string_view(bytes, static_cast<std::size_t>(length)));
}

std::optional<std::string> stringEntry(plist_t dict, const char* key) {
    return stringValue(plist_dict_get_item(dict, key));
}

// False when the key is missing or not a string.
bool entryIs(plist_t dict, const char* key, std::string_view expected) {
    auto value = stringEntry(dict, key);
    return value && text::canonicallyEqual(*value, expected);
}

// The array when it holds only dictionaries; else nothing.
plist_t arrayOfDictionaries(plist_t node) {
    // One non-dictionary element rejects the whole array: a folder then has no children, and the
    // root is refused.
    if (!isType(node, PLIST_ARRAY)) return nullptr;
    std::uint32_t count = plist_array_get_size(node);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!isType(plist_array_get_item(node, i), PLIST_DICT)) return nullptr;
    }
    return node;
}

// One node without its children, and the dictionaries its children come from.
struct ShallowNode {
    BookmarkNode node;
    plist_t children = nullptr;
};

std::optional<ShallowNode> shallowNode(plist_t dict) {
    // An empty dictionary gives no node; callers skip it.
    if (plist_dict_get_size(dict) == 0) return std::nullopt;
    // A missing or non-string UUID gives an empty id, not a failure.
    std::string id = stringEntry(dict, "WebBookmarkUUID").value_or("");
    auto type = stringEntry(dict, "WebBookmarkType");
    if (!type) return std::nullopt;
    if (*type == listType) {
        return ShallowNode{BookmarkNode::folder(std::move(id), stringEntry(dict, "Title").value_or("")),
                           arrayOfDictionaries(plist_dict_get_item(dict, "Children"))};
    }
    if (*type == leafType) {
        auto url = stringEntry(dict, "URLString");
        // A leaf without a string URL is dropped.
        if (!url) return std::nullopt;
        std::string title;
        plist_t uri = plist_dict_get_item(dict, "URIDictionary");
        // The title comes only from the nested URIDictionary's "title"; otherwise it is empty.
        if (isType(uri, PLIST_DICT)) title = stringEntry(uri, "title").value_or("");
        return ShallowNode{BookmarkNode::bookmark(std::move(id), std::move(title), std::move(*url)), nullptr};
    }
    // Any other type, including a missing one, drops the dictionary.
    return std::nullopt;
}

// The node a dictionary gives, with its whole subtree, built without recursion.
std::optional<BookmarkNode> makeNode(plist_t dict) {
    auto top = shallowNode(dict);
    if (!top) return std::nullopt;
    BookmarkNode result = std::move(top->node);
    // Stack of (node to fill, plist array of its children). Working from the back keeps depth
    // limited by the heap rather than the call stack.
    std::vector<std::pair<BookmarkNode*, plist_t>> pending{{&result, top->children}};
    while (!pending.empty()) {
        auto [node, children] = pending.back();
        pending.pop_back();
        // Leaves and folders whose Children were rejected have nothing to expand.
        if (children == nullptr) continue;
        std::vector<plist_t> grandchildren;
        std::uint32_t count = plist_array_get_size(children);
        for (std::uint32_t i = 0; i < count; ++i) {
            // Rejected children are skipped, but node->children and grandchildren are pushed
            // together, so index i refers to the same child in both.
            if (auto child = shallowNode(plist_array_get_item(children, i))) {
                node->children.push_back(std::move(child->node));
                grandchildren.push_back(child->children);
            }
        }
        // The children are complete now, so pointers into them stay valid.
        for (std::size_t i = 0; i < grandchildren.size(); ++i) {
            // Index i in grandchildren pairs with node->children[i] because both vectors grew in
            // step.
            if (grandchildren[i] != nullptr) pending.emplace_back(&node->children[i], grandchildren[i]);
        }
    }
    return result;
}

plist_t checkedRoot(plist_t root) {
    // The root must be a dictionary whose type is the list type; otherwise the file is refused
    // before the version is looked at.
    if (!isType(root, PLIST_DICT) || !entryIs(root, "WebBookmarkType", listType)) unrecognized("unexpected root");
    // The root's Children must exist and contain only dictionaries.
    plist_t children = arrayOfDictionaries(plist_dict_get_item(root, "Children"));
    if (children == nullptr) unrecognized("unexpected root");
    return children;
}

// An integer in decimal. The parser keeps 64 bits and whether they are
// unsigned (values above the signed range) or signed (negative values); only
// its own writer tells which.
std::string integerText(plist_t node) {
    // Only the raw 64 bits are read here; whether they are signed is decided below.
    std::uint64_t raw = 0;
    plist_get_uint_val(node, &raw);
    // Up to INT64_MAX, signed and unsigned readings agree, so the number is printed directly.
    if (raw <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::to_string(raw);
    std::string written;
    // Above that, the node is written to XML on its own, and the digits between the integer tags
    // give the sign the parser's writer chose.
    PlistHandle copy(plist_copy(node), &plist_free);
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(copy.get(), &xml, &length);
    if (xml != nullptr) written.assign(xml, length);
    plist_to_xml_free(xml);
    constexpr std::string_view open = "<integer>";
    std::size_t start = written.find(open);
    std::size_t end = written.find("</integer>");
    // If the tags are missing or empty, the bits are read as signed; for example 2^64 − 1 prints
    // as "-1".
    if (start == std::string::npos || end == std::string::npos || end < start + open.size() + 1) {
        return std::to_string(static_cast<std::int64_t>(raw));
    }
    return written.substr(start + open.size(), end - start - open.size());
}

void checkVersion(plist_t root) {
    plist_t version = plist_dict_get_item(root, "WebBookmarkFileVersion");
    // A missing version, or one that is not an integer, is refused.
    if (!isType(version, PLIST_UINT)) unrecognized("file version missing");
    // Only version 1 is read; any other version is reported with its decimal value.
    if (plist_uint_val_compare(version, 1) == 0) return;
    throw SafariBookmarksError::unrecognizedFormat("file version " + integerText(version));
}

}  // namespace

// The message depends only on kind; text is kept separately so equality compares kind and detail.
SafariBookmarksError::SafariBookmarksError(Kind kind, std::string text)
    : std::runtime_error(kind == Kind::unrecognizedFormat ? "Safari bookmarks in an unrecognized format: " + text
                         : kind == Kind::permissionDenied ? std::string("Safari bookmarks: permission denied")
                                                          : std::string("Safari bookmarks: file not found")),
      kind(kind),
      text(std::move(text)) {}

SafariBookmarksError SafariBookmarksError::unrecognizedFormat(std::string text) {
    return SafariBookmarksError(Kind::unrecognizedFormat, std::move(text));
}

SafariBookmarksError SafariBookmarksError::permissionDenied() {
    return SafariBookmarksError(Kind::permissionDenied, {});
}

SafariBookmarksError SafariBookmarksError::fileNotFound() {
    return SafariBookmarksError(Kind::fileNotFound, {});
}

std::filesystem::path SafariBookmarksReader::defaultURL(const UserPaths& paths) {
    return paths.home / "Library" / "Safari" / "Bookmarks.plist";
}

SafariBookmarks SafariBookmarksReader::read() const {
    std::string bytes;
    try {
        // The read is capped at the 32-bit maximum that the parser's length allows.
        bytes = files::readFile(url, std::numeric_limits<std::uint32_t>::max());
    } catch (const files::FileError& error) {
        // File errors become the three kinds: EFBIG (past the cap) counts as not a property list,
        // and anything unlisted is reported as unreadable with its description.
        if (error.code == ENOENT) throw SafariBookmarksError::fileNotFound();
        if (error.code == EFBIG) unrecognized("not a property list");
        if (error.code == EACCES || error.code == EPERM) throw SafariBookmarksError::permissionDenied();
        throw SafariBookmarksError::unrecognizedFormat("unreadable file: " + error.description());
    }
    return parse(bytes);
}

SafariBookmarks SafariBookmarksReader::parse(std::string_view bytes) {
    // Input over 32 bits bypasses the binary reader; any bookmarks it returns are used without
    // libplist.
    if (bytes.size() <= std::numeric_limits<std::uint32_t>::max()) {
        if (auto bookmarks = BinaryBookmarksReader::read(bytes)) return std::move(*bookmarks);
    }
    std::string input = parserInput(bytes);
    // The parser takes a 32-bit length: a larger file would be read cut short.
    if (input.size() > std::numeric_limits<std::uint32_t>::max() || PropertyListNesting::exceedsLimit(input)) {
        unrecognized("not a property list");
    }
    plist_t parsed = nullptr;
    plist_from_memory(input.data(), static_cast<std::uint32_t>(input.size()), &parsed);
    if (parsed == nullptr) unrecognized("not a property list");
    // Owns the tree from here, so it is freed on every throw below.
    PlistHandle root(parsed, &plist_free);

    // The root is checked before the version, so a wrong root reports "unexpected root" and not a
    // version message.
    plist_t children = checkedRoot(root.get());
    checkVersion(root.get());

    std::optional<BookmarkNode> bar, menu;
    std::vector<BookmarkNode> rootItems;
    std::uint32_t count = plist_array_get_size(children);
    for (std::uint32_t i = 0; i < count; ++i) {
        plist_t element = plist_array_get_item(children, i);
        // Special folders are matched by type and canonically equal Title. A later duplicate
        // replaces an earlier one, and a rejected one leaves bar or menu empty.
        bool isList = entryIs(element, "WebBookmarkType", listType);
        if (isList && entryIs(element, "Title", "BookmarksBar")) {
            bar = makeNode(element);
        } else if (isList && entryIs(element, "Title", "BookmarksMenu")) {
            menu = makeNode(element);
        } else if (isList && entryIs(element, "Title", "com.apple.ReadingList")) {
            // The reading list is left out entirely.
            continue;
        } else if (auto node = makeNode(element)) {
            rootItems.push_back(std::move(*node));
        }
    }
    // Only the bar is required; a missing menu stays empty.
    if (!bar) unrecognized("BookmarksBar missing");
    return SafariBookmarks(std::move(*bar), std::move(menu), std::move(rootItems));
}

}  // namespace quendral
