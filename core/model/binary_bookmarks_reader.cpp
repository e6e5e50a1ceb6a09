/*
 * Parses a binary property list holding Safari bookmarks straight into SafariBookmarks, throwing
 * the private Decline at the first thing outside a narrow expected shape, so that read then
 * returns nothing. Objects reads the trailer in its constructor and then hands out object headers,
 * references and strings on demand, with every read bounded. check walks the whole reachable graph
 * once, before anything is built. Entries picks out the looked-up keys of one dictionary, and
 * Builder turns dictionaries into BookmarkNode trees. readBookmarks checks the root's type,
 * children and version, then sorts the root's children into the bar, the menu and the root items.
 */
#include "core/model/binary_bookmarks_reader.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/model/property_list_nesting.h"
#include "core/support/text_key.h"

namespace quendral {
namespace {

using Ref = std::uint64_t;

// Leaves the bytes to the general reader.
struct Decline {};

// Each file handled here begins with these eight bytes and ends with a 32-byte trailer that holds
// the widths, the object count, the top object and the offset table position.
constexpr std::string_view magic = "bplist00";
constexpr std::uint64_t trailerSize = 32;
constexpr std::string_view listType = "WebBookmarkTypeList";
constexpr std::string_view leafType = "WebBookmarkTypeLeaf";

// The high four bits of an object's marker byte; object() declines any other kind.
enum Type : unsigned {
    simple = 0x0, integer = 0x1, real = 0x2, date = 0x3, data = 0x4, ascii = 0x5, utf16 = 0x6, array = 0xA,
    dictionary = 0xD
};

// Only these offset and reference widths are accepted; any other width declines.
bool isWidth(std::uint64_t size) {
    return size == 1 || size == 2 || size == 4 || size == 8;
}

// The objects of one binary property list, each read only when asked for and
// every read bounds-checked; anything out of the ordinary declines.
class Objects {
public:
    // A decoded object header; start points past the marker and past any separate length.
    struct Object {
        Type type;
        unsigned low;          // the marker's low four bits
        std::uint64_t length;  // bytes, code units, elements or entries
        std::uint64_t start;   // of the contents
    };

    explicit Objects(std::string_view bytes) : bytes_(bytes) {
        // The file must begin with the magic and still have room for the trailer after it.
        if (!bytes.starts_with(magic) || bytes.size() < magic.size() + trailerSize) throw Decline{};
        std::uint64_t trailer = bytes.size() - trailerSize;
        // Trailer bytes 6 and 7 give the offset and reference widths, and bytes 8, 16 and 24 begin
        // the 8-byte count, top object number and offset table position.
        offsetSize_ = byte(trailer + 6);
        refSize_ = byte(trailer + 7);
        if (!isWidth(offsetSize_) || !isWidth(refSize_)) throw Decline{};
        count_ = bigEndian(trailer + 8, 8);
        top_ = bigEndian(trailer + 16, 8);
        table_ = bigEndian(trailer + 24, 8);
        // The offset table must lie between the magic and the trailer, with room for count_
        // entries; dividing keeps count_ * offsetSize_ from overflowing. For a 100-byte file,
        // trailer is 68, and table_ 60 with offsetSize_ 2 leaves (68 - 60) / 2 = 4 entries.
        if (count_ == 0 || top_ >= count_ || table_ < magic.size() || table_ > trailer ||
            (trailer - table_) / offsetSize_ < count_) {
            throw Decline{};
        }
    }

    Ref top() const { return top_; }
    std::uint64_t count() const { return count_; }

    Object object(Ref ref) const {
        // Callers pass only top_ or references already checked against count_, so this entry lies
        // inside the table. The offset it holds must point into the object area.
        std::uint64_t offset = bigEndian(table_ + ref * offsetSize_, offsetSize_);
        if (offset < magic.size() || offset >= table_) throw Decline{};
        unsigned marker = byte(offset);
        // length starts as the low bits, which are the inline length of strings and containers;
        // the fixed-size kinds overwrite it below.
        Object result{static_cast<Type>(marker >> 4), marker & 0x0Fu, marker & 0x0Fu, offset + 1};
        switch (result.type) {
            case simple:
                if (marker != 0x08 && marker != 0x09) throw Decline{};  // false, true
                result.length = 0;
                break;
            // An integer takes 1 << low bytes, so low 0 to 3 gives 1, 2, 4 or 8 bytes. The min
            // keeps the shift defined, and fixedSize then declines any low above 3.
            case integer: result.length = fixedSize(result, std::uint64_t{1} << std::min(result.low, 4u), 3); break;
            // A real must be 4 or 8 bytes long, which is low 2 or 3.
            case real: result.length = fixedSize(result, std::uint64_t{1} << result.low, 3, 2); break;
            case date:
                if (result.low != 3) throw Decline{};
                result.length = fixedSize(result, 8, 3);
                break;
            case data:
            case ascii:
            case utf16:
            case array:
            // These kinds carry a length, either inline or following as an integer object.
            case dictionary: readLength(result); break;
            default: throw Decline{};
        }
        return result;
    }

    // The reference in slot `i` of a container's contents.
    Ref reference(const Object& container, std::uint64_t i) const {
        // Slot i lies i reference widths into the contents; a reference past the last object
        // declines.
        Ref ref = bigEndian(container.start + i * refSize_, refSize_);
        if (ref >= count_) throw Decline{};
        return ref;
    }

    // How many references a container holds; 0 for anything else.
    std::uint64_t slots(const Object& object) const {
        if (object.type == array) return object.length;
        // A dictionary stores all its key references and then all its value references, so it has
        // twice its entry count in slots.
        if (object.type == dictionary) return 2 * object.length;
        return 0;
    }

    // Called only for integers, whose width fixedSize limited to 8; the value is read unsigned.
    std::uint64_t integerValue(const Object& object) const { return bigEndian(object.start, object.length); }

    // A string's text as UTF-8; a lone surrogate becomes U+FFFD, as the
    // general reader mends it before the library reads it.
    std::string text(const Object& object) const {
        // A UTF-16 length counts 2-byte units, so the byte span is twice as long; readLength has
        // already checked that it ends before the table.
        std::string_view raw = bytes_.substr(object.start, object.type == utf16 ? 2 * object.length : object.length);
        if (object.type == ascii) return std::string(raw);
        std::u32string scalars;
        scalars.reserve(object.length);
        for (std::uint64_t i = 0; i < object.length; ++i) {
            char32_t unit = unitAt(raw, i);
            char32_t next = i + 1 < object.length ? unitAt(raw, i + 1) : 0;
            // A high unit followed by a low unit joins into one scalar. For example, D83D DE00
            // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the low unit is then skipped.
            if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
                scalars.push_back(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++i;
            } else {
                scalars.push_back(unit >= 0xD800 && unit <= 0xDFFF ? char32_t{0xFFFD} : unit);
            }
        }
        return text::utf8(scalars);
    }

    // Whether a string object spells `expected` exactly.
    bool spells(const Object& object, std::string_view expected) const {
        // ASCII is compared byte for byte; UTF-16 is decoded first, so a key stored as UTF-16 can
        // still match.
        if (object.type == ascii) return bytes_.substr(object.start, object.length) == expected;
        return object.type == utf16 && text(object) == expected;
    }

    // Checks what the library would have to parse: every object reachable from
    // the top, once each, without recursion. Strings must hold no NUL and ASCII
    // strings only ASCII; dictionaries only string keys; nothing may contain
    // itself or nest deeper than a bookmarks file ever does.
    void check() const {
        // open marks an object on the current path, so meeting it again means a cycle. A done
        // object is skipped, so an object shared by several containers is checked only once.
        enum : std::uint8_t { unseen, open, done };
        std::vector<std::uint8_t> state(count_, unseen);
        struct Frame {
            Object object;
            Ref ref;
            std::uint64_t next = 0;
        };
        std::vector<Frame> stack;
        // Checks the object's own contents, then either finishes a non-container at once or pushes
        // the container so that its references are walked next.
        auto enter = [&](Ref ref) {
            if (state[ref] == open) throw Decline{};
            if (state[ref] == done) return;
            Object found = object(ref);
            checkContents(found);
            if (slots(found) == 0) {
                state[ref] = done;
                return;
            }
            // stack.size() is the depth of open containers.
            if (stack.size() >= maxNesting) throw Decline{};
            state[ref] = open;
            stack.push_back({found, ref});
        };
        enter(top_);
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next < slots(frame.object)) {
                Ref child = reference(frame.object, frame.next);
                // The first length slots of a dictionary are its keys, which must be strings.
                if (frame.object.type == dictionary && frame.next < frame.object.length) {
                    Type keyType = object(child).type;
                    if (keyType != ascii && keyType != utf16) throw Decline{};
                }
                // next is advanced before enter, because enter may push a frame and so leave the
                // `frame` reference invalid.
                ++frame.next;
                enter(child);
                continue;
            }
            state[frame.ref] = done;
            stack.pop_back();
        }
    }

private:
    // Far below the general reader's limit, which it measures another way.
    static constexpr std::size_t maxNesting = PropertyListNesting::limit / 2;

    // Does no bounds check of its own; every caller has already bounded `at`.
    unsigned byte(std::uint64_t at) const { return static_cast<unsigned char>(bytes_[at]); }

    std::uint64_t bigEndian(std::uint64_t at, std::uint64_t size) const {
        // Compares the remaining room rather than at + size, so the sum cannot overflow.
        if (at > bytes_.size() || bytes_.size() - at < size) throw Decline{};
        std::uint64_t value = 0;
        for (std::uint64_t i = 0; i < size; ++i) value = (value << 8) | byte(at + i);
        return value;
    }

    static char32_t unitAt(std::string_view raw, std::uint64_t i) {
        return (char32_t{static_cast<unsigned char>(raw[2 * i])} << 8) | static_cast<unsigned char>(raw[2 * i + 1]);
    }

    // The size of a number, date or real whose low bits give its width as a
    // power of two, from `lowest` to `highest`; it must end before the table.
    std::uint64_t fixedSize(const Object& object, std::uint64_t size, unsigned highest, unsigned lowest = 0) const {
        // table_ - object.start cannot underflow, because object() accepts only offsets below
        // table_.
        if (object.low < lowest || object.low > highest || table_ - object.start < size) throw Decline{};
        return size;
    }

    void readLength(Object& object) const {
        // Low bits 0x0F mean the real length follows as an integer with marker 0x10 to 0x13. For
        // example, 5F 10 20 is an ASCII string of 32 bytes that starts three bytes past the
        // marker.
        if (object.low == 0x0F) {
            if (object.start >= table_) throw Decline{};
            unsigned marker = byte(object.start);
            if ((marker >> 4) != integer || (marker & 0x0F) > 3) throw Decline{};
            std::uint64_t size = std::uint64_t{1} << (marker & 0x0F);
            if (table_ - object.start - 1 < size) throw Decline{};
            object.length = bigEndian(object.start + 1, size);
            object.start += 1 + size;
        }
        // Bytes per unit of length: 2 for UTF-16, one reference for an array, two references for a
        // dictionary entry, and 1 for data and ASCII.
        std::uint64_t unit = object.type == utf16 ? 2
                             : object.type == array ? refSize_
                             : object.type == dictionary ? 2 * refSize_
                                                         : 1;
        // The contents must end at or before the table; the division keeps length * unit from
        // overflowing.
        if (object.length > table_ || (table_ - object.start) / unit < object.length) throw Decline{};
    }

    // In UTF-16, a unit of two zero bytes is a NUL.
    void checkContents(const Object& object) const {
        if (object.type == ascii) {
            for (std::uint64_t i = 0; i < object.length; ++i) {
                unsigned c = byte(object.start + i);
                if (c == 0 || c >= 0x80) throw Decline{};
            }
        } else if (object.type == utf16) {
            for (std::uint64_t i = 0; i < object.length; ++i) {
                if (byte(object.start + 2 * i) == 0 && byte(object.start + 2 * i + 1) == 0) throw Decline{};
            }
        }
    }

    std::string_view bytes_;
    std::uint64_t offsetSize_ = 0, refSize_ = 0, count_ = 0, top_ = 0, table_ = 0;
};

// The entries of one dictionary that the reader looks up; a looked-up key
// given twice declines.
struct Entries {
    // All ones marks a key that is missing; references start at 0 and stay below count_, which the
    // offset table limits, so no real reference equals this value.
    static constexpr Ref absent = ~Ref{0};
    Ref uuid = absent, type = absent, title = absent, children = absent, urlString = absent, uri = absent,
        uriTitle = absent, version = absent;
    std::uint64_t size = 0;
};

Entries entries(const Objects& objects, const Objects::Object& dict) {
    Entries found;
    found.size = dict.length;
    // Keys must be spelled exactly, as spells compares them. The lower-case "title" is the key
    // read inside URIDictionary.
    static constexpr std::pair<std::string_view, Ref Entries::*> keys[] = {
        {"WebBookmarkUUID", &Entries::uuid},   {"WebBookmarkType", &Entries::type},
        {"Title", &Entries::title},            {"Children", &Entries::children},
        {"URLString", &Entries::urlString},    {"URIDictionary", &Entries::uri},
        {"title", &Entries::uriTitle},         {"WebBookmarkFileVersion", &Entries::version}};
    for (std::uint64_t i = 0; i < dict.length; ++i) {
        Objects::Object key = objects.object(objects.reference(dict, i));
        for (const auto& [name, member] : keys) {
            if (!objects.spells(key, name)) continue;
            // Meeting a looked-up key a second time declines rather than choosing between the two
            // values.
            if (found.*member != Entries::absent) throw Decline{};
            // The value of key i sits length slots after the key.
            found.*member = objects.reference(dict, dict.length + i);
            break;
        }
    }
    return found;
}

class Builder {
public:
    explicit Builder(const Objects& objects) : objects_(objects) {}

    // An absent or non-string entry gives nothing; callers turn that into an empty string or a
    // rejection.
    std::optional<std::string> string(Ref ref) const {
        if (ref == Entries::absent) return std::nullopt;
        Objects::Object found = objects_.object(ref);
        if (found.type != ascii && found.type != utf16) return std::nullopt;
        return objects_.text(found);
    }

    bool isDictionary(Ref ref) const { return ref != Entries::absent && objects_.object(ref).type == dictionary; }

    // The array when it holds only dictionaries.
    std::optional<Objects::Object> arrayOfDictionaries(Ref ref) const {
        if (ref == Entries::absent) return std::nullopt;
        Objects::Object found = objects_.object(ref);
        if (found.type != array) return std::nullopt;
        for (std::uint64_t i = 0; i < found.length; ++i) {
            if (!isDictionary(objects_.reference(found, i))) return std::nullopt;
        }
        return found;
    }

    struct Shallow {
        BookmarkNode node;
        std::optional<Objects::Object> children;
    };

    // One node without its children, by the node rules of the general reader.
    std::optional<Shallow> shallow(Ref ref) const {
        Objects::Object dict = objects_.object(ref);
        // An empty dictionary is no node.
        if (dict.length == 0) return std::nullopt;
        Entries found = entries(objects_, dict);
        // A missing or non-string UUID gives an empty id.
        std::string id = string(found.uuid).value_or("");
        auto type = string(found.type);
        if (!type) return std::nullopt;
        if (*type == listType) {
            // A folder's title is empty when absent. Its children are kept only when Children is
            // an array of dictionaries alone; otherwise the folder has none.
            return Shallow{BookmarkNode::folder(std::move(id), string(found.title).value_or("")),
                           arrayOfDictionaries(found.children)};
        }
        if (*type == leafType) {
            auto url = string(found.urlString);
            if (!url) return std::nullopt;
            std::string title;
            // A leaf takes its title from the lower-case title inside URIDictionary, not from
            // Title; without that dictionary the title is empty.
            if (isDictionary(found.uri)) title = string(entries(objects_, objects_.object(found.uri)).uriTitle).value_or("");
            return Shallow{BookmarkNode::bookmark(std::move(id), std::move(title), std::move(*url)), std::nullopt};
        }
        // Any other WebBookmarkType drops the node.
        return std::nullopt;
    }

    // The node with its whole subtree, without recursion.
    std::optional<BookmarkNode> node(Ref ref) const {
        auto top = shallow(ref);
        if (!top) return std::nullopt;
        BookmarkNode result = std::move(top->node);
        // A work list of parents whose children are still to be read, each paired with the array
        // to read them from; it stands in for recursion.
        std::vector<std::pair<BookmarkNode*, Objects::Object>> pending;
        if (top->children) pending.emplace_back(&result, *top->children);
        std::vector<std::optional<Objects::Object>> grandchildren;
        while (!pending.empty()) {
            auto [parent, children] = pending.back();
            pending.pop_back();
            grandchildren.clear();
            parent->children.reserve(children.length);
            for (std::uint64_t i = 0; i < children.length; ++i) {
                // A child that does not build as a node is dropped, and its subtree with it.
                if (auto child = shallow(objects_.reference(children, i))) {
                    parent->children.push_back(std::move(child->node));
                    // grandchildren stays index-aligned with parent->children, because the two
                    // only ever grow together.
                    grandchildren.push_back(child->children);
                }
            }
            // The children are complete now, so pointers into them stay valid.
            for (std::size_t i = 0; i < grandchildren.size(); ++i) {
                if (grandchildren[i]) pending.emplace_back(&parent->children[i], *grandchildren[i]);
            }
        }
        return result;
    }

    // Values are compared with text::canonicallyEqual, not byte for byte as keys are in entries().
    bool entryIs(const Entries& found, Ref Entries::*member, std::string_view expected) const {
        auto value = string(found.*member);
        return value && text::canonicallyEqual(*value, expected);
    }

private:
    const Objects& objects_;
};

SafariBookmarks readBookmarks(std::string_view bytes) {
    // The constructor and check() decline before anything is built.
    Objects objects(bytes);
    objects.check();
    Builder builder(objects);

    // Only a well-formed bookmarks file of version 1; the general reader
    // words what is wrong with any other.
    Objects::Object root = objects.object(objects.top());
    if (root.type != dictionary) throw Decline{};
    Entries top = entries(objects, root);
    if (!builder.entryIs(top, &Entries::type, listType)) throw Decline{};
    auto children = builder.arrayOfDictionaries(top.children);
    // A missing version declines, just as a missing or mixed children array does.
    if (!children || top.version == Entries::absent) throw Decline{};
    Objects::Object version = objects.object(top.version);
    // The version must be exactly the integer 1.
    if (version.type != integer || objects.integerValue(version) != 1) throw Decline{};

    std::optional<BookmarkNode> bar, menu;
    std::vector<BookmarkNode> rootItems;
    for (std::uint64_t i = 0; i < children->length; ++i) {
        Ref element = objects.reference(*children, i);
        Entries found = entries(objects, objects.object(element));
        // Top-level lists are sorted by title; a later BookmarksBar or BookmarksMenu replaces an
        // earlier one.
        bool isList = builder.entryIs(found, &Entries::type, listType);
        if (isList && builder.entryIs(found, &Entries::title, "BookmarksBar")) {
            bar = builder.node(element);
        } else if (isList && builder.entryIs(found, &Entries::title, "BookmarksMenu")) {
            menu = builder.node(element);
        } else if (isList && builder.entryIs(found, &Entries::title, "com.apple.ReadingList")) {
            // The reading list is left out of the result.
            continue;
        } else if (auto node = builder.node(element)) {
            rootItems.push_back(std::move(*node));
        }
    }
    // A file without a bookmarks bar declines.
    if (!bar) throw Decline{};
    return SafariBookmarks(std::move(*bar), std::move(menu), std::move(rootItems));
}

}  // namespace

// Only Decline is caught; any other exception reaches the caller.
std::optional<SafariBookmarks> BinaryBookmarksReader::read(std::string_view bytes) {
    try {
        return readBookmarks(bytes);
    } catch (const Decline&) {
        return std::nullopt;
    }
}

}  // namespace quendral
