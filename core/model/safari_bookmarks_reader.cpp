#include "core/model/safari_bookmarks_reader.h"

#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <plist/plist.h>

#include "core/model/bridge.h"
#include "core/support/atomic_file.h"
#include "core/support/text_key.h"

namespace quendral {
namespace {

// Deeper property lists are refused before parsing: the parser and its clean-up
// recurse once per level and would exhaust the stack. Real files stay far below.
constexpr int maxNesting = 512;

constexpr std::string_view listType = "WebBookmarkTypeList";
constexpr std::string_view leafType = "WebBookmarkTypeLeaf";

using PlistHandle = std::unique_ptr<void, decltype(&plist_free)>;

// ---- nesting check before parsing ----

// Where the tag, declaration or instruction at the start of `text` ends (just
// past it): the first `terminator` outside the quotes that `quotes` names.
std::size_t markupEnd(std::string_view text, std::string_view terminator, std::string_view quotes) {
    char open = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (open != 0) {
            if (c == open) open = 0;
        } else if (quotes.find(c) != std::string_view::npos) {
            open = c;
        } else if (text.compare(i, terminator.size(), terminator) == 0) {
            return i + terminator.size();
        }
    }
    return text.size();
}

// The end of the markup at the start of `text` when every plausible reading of
// quotes and terminators agrees on it; nothing when they differ, or when a
// declaration holds an internal subset. Real property lists are never in doubt.
std::optional<std::size_t> agreedMarkupEnd(std::string_view text) {
    const bool instruction = text.starts_with("<?");
    std::optional<std::size_t> agreed;
    for (std::string_view terminator : {">", "?>"}) {
        if (terminator == "?>" && !instruction) continue;
        for (std::string_view quotes : {"", "\"", "'", "\"'"}) {
            std::size_t end = markupEnd(text, terminator, quotes);
            if (agreed && *agreed != end) return std::nullopt;
            agreed = end;
        }
    }
    if (text.starts_with("<!") && text.substr(0, *agreed).find('[') != std::string_view::npos) return std::nullopt;
    return agreed;
}

bool isElement(std::string_view text, std::string_view name) {
    if (!text.starts_with(name)) return false;
    if (text.size() == name.size()) return true;
    char c = text[name.size()];
    return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Greatest nesting of <array> and <dict> elements in an XML property list, or
// more; nothing when the markup can be read in more than one way. Every
// "<array" and "<dict" counts as an opening wherever it stands, even inside a
// comment or an attribute, while a closing counts only as a tag of its own, so
// nothing the parser skips can hide nesting from this count.
std::optional<int> xmlNesting(std::string_view text) {
    int depth = 0, deepest = 0;
    std::size_t skippedUntil = 0;  // end of the comment, section or tag being skipped
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        std::string_view rest = text.substr(at);
        bool opening = rest.starts_with("<array") || rest.starts_with("<dict");
        if (at < skippedUntil) {
            if (opening && !rest.starts_with("<array/>") && !rest.starts_with("<dict/>")) {
                deepest = std::max(deepest, ++depth);
            }
            continue;
        }
        std::size_t end = 0;
        if (rest.starts_with("<!--")) {
            end = markupEnd(rest.substr(3), "-->", "") + 3;
        } else if (rest.starts_with("<![CDATA[")) {
            end = markupEnd(rest.substr(8), "]]>", "") + 8;
        } else {
            auto agreed = agreedMarkupEnd(rest);
            if (!agreed) return std::nullopt;
            end = *agreed;
            bool selfClosing = end >= 2 && rest[end - 1] == '>' && rest[end - 2] == '/';
            if (opening && !selfClosing) deepest = std::max(deepest, ++depth);
            if ((isElement(rest, "</array") || isElement(rest, "</dict")) && depth > 0) --depth;
        }
        skippedUntil = at + end;
    }
    return deepest;
}

// Reads a big-endian unsigned integer of `size` bytes; nothing past the end.
// Of a wider field only the last 8 bytes count, as the parser reads it.
std::optional<std::uint64_t> bigEndian(std::string_view bytes, std::uint64_t offset, std::uint64_t size) {
    if (size == 0 || offset > bytes.size() || bytes.size() - offset < size) return std::nullopt;
    if (size > 8) {
        offset += size - 8;
        size = 8;
    }
    std::uint64_t value = 0;
    for (std::uint64_t i = 0; i < size; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

// The layout of a binary property list, as far as nesting needs it.
class BinaryLayout {
public:
    static std::optional<BinaryLayout> of(std::string_view bytes) {
        if (bytes.size() < 8 + 32) return std::nullopt;
        std::uint64_t trailer = bytes.size() - 32;
        BinaryLayout layout(bytes);
        layout.offsetSize_ = static_cast<unsigned char>(bytes[trailer + 6]);
        layout.refSize_ = static_cast<unsigned char>(bytes[trailer + 7]);
        auto count = bigEndian(bytes, trailer + 8, 8);
        auto top = bigEndian(bytes, trailer + 16, 8);
        auto table = bigEndian(bytes, trailer + 24, 8);
        if (!count || !top || !table || layout.offsetSize_ == 0 || layout.refSize_ == 0 || *count > trailer ||
            *top >= *count ||
            *table > trailer || (trailer - *table) / layout.offsetSize_ < *count) {
            return std::nullopt;
        }
        layout.count_ = *count;
        layout.top_ = *top;
        layout.table_ = *table;
        return layout;
    }

    std::uint64_t count() const { return count_; }
    std::uint64_t top() const { return top_; }

    // The objects a container refers to (a dictionary's keys and values);
    // empty for anything else or for what cannot be read.
    std::vector<std::uint64_t> references(std::uint64_t object) const {
        auto offset = bigEndian(bytes_, table_ + object * offsetSize_, offsetSize_);
        if (!offset || *offset >= bytes_.size()) return {};
        auto marker = static_cast<unsigned char>(bytes_[*offset]);
        unsigned type = marker >> 4;
        bool isArray = type == 0xA || type == 0xB || type == 0xC;
        if (!isArray && type != 0xD) return {};
        std::uint64_t position = *offset + 1;
        std::uint64_t length = marker & 0x0F;
        if (length == 0x0F) {
            if (position >= bytes_.size()) return {};
            auto intMarker = static_cast<unsigned char>(bytes_[position]);
            if ((intMarker >> 4) != 0x1) return {};
            std::uint64_t size = std::uint64_t{1} << (intMarker & 0x0F);
            auto value = bigEndian(bytes_, position + 1, size);
            if (!value) return {};
            length = *value;
            position += 1 + size;
        }
        std::uint64_t slots = isArray ? length : length * 2;
        if (length > bytes_.size() || (bytes_.size() - position) / refSize_ < slots) return {};
        std::vector<std::uint64_t> refs;
        refs.reserve(slots);
        for (std::uint64_t i = 0; i < slots; ++i) {
            auto ref = bigEndian(bytes_, position + i * refSize_, refSize_);
            if (ref && *ref < count_) refs.push_back(*ref);
        }
        return refs;
    }

private:
    explicit BinaryLayout(std::string_view bytes) : bytes_(bytes) {}
    std::string_view bytes_;
    std::uint64_t offsetSize_ = 0, refSize_ = 0, count_ = 0, top_ = 0, table_ = 0;
};

// Greatest nesting of containers below the top object, or nothing when an
// object contains itself. Shared objects are measured once.
std::optional<int> binaryNesting(const BinaryLayout& layout) {
    constexpr int inProgress = -1, unvisited = -2;
    std::vector<int> depth(layout.count(), unvisited);
    struct Frame {
        std::uint64_t object;
        std::vector<std::uint64_t> refs;
        std::size_t next = 0;
        int deepestChild = 0;
    };
    std::vector<Frame> stack;
    stack.push_back({layout.top(), layout.references(layout.top())});
    depth[layout.top()] = inProgress;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next < frame.refs.size()) {
            std::uint64_t child = frame.refs[frame.next++];
            if (depth[child] == inProgress) return std::nullopt;
            if (depth[child] != unvisited) {
                frame.deepestChild = std::max(frame.deepestChild, depth[child]);
            } else if (stack.size() > static_cast<std::size_t>(maxNesting)) {
                return maxNesting + 1;
            } else {
                depth[child] = inProgress;
                stack.push_back({child, layout.references(child)});
            }
            continue;
        }
        int own = frame.refs.empty() ? 0 : frame.deepestChild + 1;
        depth[frame.object] = own;
        stack.pop_back();
        if (!stack.empty()) stack.back().deepestChild = std::max(stack.back().deepestChild, own);
    }
    return depth[layout.top()];
}

bool nestsTooDeep(std::string_view bytes) {
    std::optional<int> nesting;
    if (bytes.starts_with("bplist00")) {
        auto layout = BinaryLayout::of(bytes);
        if (!layout) return false;  // the parser refuses it on its own
        nesting = binaryNesting(*layout);
    } else {
        nesting = xmlNesting(bytes);
    }
    return !nesting || *nesting > maxNesting;
}

// ---- reading the parsed property list ----

[[noreturn]] void unrecognized(const char* text) {
    throw SafariBookmarksError::unrecognizedFormat(text);
}

bool isType(plist_t node, plist_type type) {
    return node != nullptr && plist_get_node_type(node) == type;
}

// Strings are repaired here so that ill-formed UTF-8 never travels further.
std::optional<std::string> stringValue(plist_t node) {
    if (!isType(node, PLIST_STRING)) return std::nullopt;
    std::uint64_t length = 0;
    const char* bytes = plist_get_string_ptr(node, &length);
    if (bytes == nullptr) return std::string();
    return text::repairedUTF8(std::string_view(bytes, static_cast<std::size_t>(length)));
}

std::optional<std::string> stringEntry(plist_t dict, const char* key) {
    return stringValue(plist_dict_get_item(dict, key));
}

bool entryIs(plist_t dict, const char* key, std::string_view expected) {
    auto value = stringEntry(dict, key);
    return value && text::canonicallyEqual(*value, expected);
}

// The array when it holds only dictionaries; else nothing.
plist_t arrayOfDictionaries(plist_t node) {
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
    if (plist_dict_get_size(dict) == 0) return std::nullopt;
    std::string id = stringEntry(dict, "WebBookmarkUUID").value_or("");
    auto type = stringEntry(dict, "WebBookmarkType");
    if (!type) return std::nullopt;
    if (*type == listType) {
        return ShallowNode{BookmarkNode::folder(std::move(id), stringEntry(dict, "Title").value_or("")),
                           arrayOfDictionaries(plist_dict_get_item(dict, "Children"))};
    }
    if (*type == leafType) {
        auto url = stringEntry(dict, "URLString");
        if (!url) return std::nullopt;
        std::string title;
        plist_t uri = plist_dict_get_item(dict, "URIDictionary");
        if (isType(uri, PLIST_DICT)) title = stringEntry(uri, "title").value_or("");
        return ShallowNode{BookmarkNode::bookmark(std::move(id), std::move(title), std::move(*url)), nullptr};
    }
    return std::nullopt;
}

// The node a dictionary gives, with its whole subtree, built without recursion.
std::optional<BookmarkNode> makeNode(plist_t dict) {
    auto top = shallowNode(dict);
    if (!top) return std::nullopt;
    BookmarkNode result = std::move(top->node);
    std::vector<std::pair<BookmarkNode*, plist_t>> pending{{&result, top->children}};
    while (!pending.empty()) {
        auto [node, children] = pending.back();
        pending.pop_back();
        if (children == nullptr) continue;
        std::vector<plist_t> grandchildren;
        std::uint32_t count = plist_array_get_size(children);
        for (std::uint32_t i = 0; i < count; ++i) {
            if (auto child = shallowNode(plist_array_get_item(children, i))) {
                node->children.push_back(std::move(child->node));
                grandchildren.push_back(child->children);
            }
        }
        // The children are complete now, so pointers into them stay valid.
        for (std::size_t i = 0; i < grandchildren.size(); ++i) {
            if (grandchildren[i] != nullptr) pending.emplace_back(&node->children[i], grandchildren[i]);
        }
    }
    return result;
}

plist_t checkedRoot(plist_t root) {
    if (!isType(root, PLIST_DICT) || !entryIs(root, "WebBookmarkType", listType)) unrecognized("unexpected root");
    plist_t children = arrayOfDictionaries(plist_dict_get_item(root, "Children"));
    if (children == nullptr) unrecognized("unexpected root");
    return children;
}

void checkVersion(plist_t root) {
    plist_t version = plist_dict_get_item(root, "WebBookmarkFileVersion");
    if (!isType(version, PLIST_UINT)) unrecognized("file version missing");
    std::uint64_t raw = 0;
    plist_get_uint_val(version, &raw);
    // The parser keeps negative integers as their two's complement.
    auto number = static_cast<std::int64_t>(raw);
    if (number != 1) throw SafariBookmarksError::unrecognizedFormat("file version " + std::to_string(number));
}

}  // namespace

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

std::filesystem::path SafariBookmarksReader::defaultURL() {
    return Bridge::homeDirectory() / "Library" / "Safari" / "Bookmarks.plist";
}

SafariBookmarks SafariBookmarksReader::read() const {
    std::string bytes;
    try {
        bytes = files::readFile(url, std::numeric_limits<std::uint32_t>::max());
    } catch (const files::FileError& error) {
        if (error.code == ENOENT) throw SafariBookmarksError::fileNotFound();
        if (error.code == EFBIG) unrecognized("not a property list");
        if (error.code == EACCES || error.code == EPERM) throw SafariBookmarksError::permissionDenied();
        throw SafariBookmarksError::unrecognizedFormat("unreadable file: " + error.description());
    }
    return parse(bytes);
}

SafariBookmarks SafariBookmarksReader::parse(std::string_view bytes) {
    // The parser takes a 32-bit length: a larger file would be read cut short.
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max() || nestsTooDeep(bytes)) {
        unrecognized("not a property list");
    }
    plist_t parsed = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &parsed);
    if (parsed == nullptr) unrecognized("not a property list");
    PlistHandle root(parsed, &plist_free);

    plist_t children = checkedRoot(root.get());
    checkVersion(root.get());

    std::optional<BookmarkNode> bar, menu;
    std::vector<BookmarkNode> rootItems;
    std::uint32_t count = plist_array_get_size(children);
    for (std::uint32_t i = 0; i < count; ++i) {
        plist_t element = plist_array_get_item(children, i);
        bool isList = entryIs(element, "WebBookmarkType", listType);
        if (isList && entryIs(element, "Title", "BookmarksBar")) {
            bar = makeNode(element);
        } else if (isList && entryIs(element, "Title", "BookmarksMenu")) {
            menu = makeNode(element);
        } else if (isList && entryIs(element, "Title", "com.apple.ReadingList")) {
            continue;
        } else if (auto node = makeNode(element)) {
            rootItems.push_back(std::move(*node));
        }
    }
    if (!bar) unrecognized("BookmarksBar missing");
    return SafariBookmarks(std::move(*bar), std::move(menu), std::move(rootItems));
}

}  // namespace quendral
