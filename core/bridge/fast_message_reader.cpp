#include "core/bridge/fast_message_reader.h"

#include <simdjson.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/support/json_reader.h"

namespace quendral {
namespace {

namespace od = simdjson::ondemand;

// Leaves the payload to the general reader.
struct Decline {};

// Which of an object's known keys were seen, so that a key given twice,
// whose value the general parser picks, is left to it.
class SeenKeys {
public:
    template <typename Key>
    void mark(Key key) {
        std::uint32_t bit = std::uint32_t{1} << static_cast<unsigned>(key);
        if (seen_ & bit) throw Decline{};
        seen_ |= bit;
    }

private:
    std::uint32_t seen_ = 0;
};

template <typename T>
T take(simdjson::simdjson_result<T>&& result) {
    T value;
    if (std::move(result).get(value) != simdjson::SUCCESS) throw Decline{};
    return value;
}

// Nesting as the general reader counts it: every array and object, the
// message itself at depth 1.
void enter(int depth) {
    if (depth > json::maxDepth) throw Decline{};
}

od::json_type typeOf(od::value& value) {
    return take(value.type());
}

// A null, which must be the whole literal: the parser types a value by its
// first byte.
bool isNull(od::value& value) {
    if (typeOf(value) != od::json_type::null) return false;
    if (!take(value.is_null())) throw Decline{};
    return true;
}

// A string's text, straight from the payload when it holds no escape (the
// parser's first pass has checked the bytes, and where strings end),
// otherwise unescaped, which also checks the escapes. The view lives as long
// as the payload and the parser.
std::string_view text(od::value& value) {
    std::string_view token = value.raw_json_token();
    while (!token.empty() && (token.back() == ' ' || token.back() == '\n' || token.back() == '\r' ||
                              token.back() == '\t')) {
        token.remove_suffix(1);
    }
    if (token.size() >= 2 && token.front() == '"' && token.back() == '"') {
        std::string_view inner = token.substr(1, token.size() - 2);
        if (std::memchr(inner.data(), '\\', inner.size()) == nullptr) {
            take(value.get_raw_json_string());
            return inner;
        }
    }
    return take(value.get_string());
}

std::string string(od::value& value) {
    return std::string(text(value));
}

// A key the same way.
std::string_view keyText(od::field& field) {
    const char* start = field.key().raw();
    for (const char* at = start;; ++at) {
        if (*at == '"') return {start, static_cast<std::size_t>(at - start)};
        if (*at == '\\') return take(field.unescaped_key());
    }
}

// Absent and null read the same, as everywhere.
std::optional<std::string> optionalString(od::value& value) {
    if (isNull(value)) return std::nullopt;
    return string(value);
}

std::optional<bool> optionalBool(od::value& value) {
    if (isNull(value)) return std::nullopt;
    return take(value.get_bool());
}

// A JSON integer within 64 bits; floats and larger numbers are the general
// reader's to refuse.
std::optional<std::int64_t> optionalInteger(od::value& value) {
    if (isNull(value)) return std::nullopt;
    od::number number = take(value.get_number());
    if (number.get_number_type() != od::number_type::signed_integer) throw Decline{};
    return number.get_int64();
}

std::optional<double> optionalNumber(od::value& value) {
    if (isNull(value)) return std::nullopt;
    od::number number = take(value.get_number());
    switch (number.get_number_type()) {
        case od::number_type::signed_integer: return static_cast<double>(number.get_int64());
        case od::number_type::unsigned_integer: return static_cast<double>(number.get_uint64());
        case od::number_type::floating_point_number: return number.get_double();
    }
    throw Decline{};
}

// A scalar that is read for nothing, checked as the general reader checks it.
void checkScalar(od::value& value, od::json_type type) {
    switch (type) {
        case od::json_type::string: text(value); break;
        case od::json_type::number: take(value.get_number()); break;
        case od::json_type::boolean: take(value.get_bool()); break;
        case od::json_type::null: isNull(value); break;
        default: throw Decline{};
    }
}

// A value no reader takes, at `depth` were it an array or object: walked
// through without recursion, every scalar and key checked, so that nothing
// the general reader refuses passes here unseen.
void skip(od::value& top, int depth) {
    od::json_type type = typeOf(top);
    if (type != od::json_type::array && type != od::json_type::object) return checkScalar(top, type);
    struct Level {
        bool isObject;
        od::array_iterator arrayAt, arrayEnd;
        od::object_iterator objectAt, objectEnd;
        bool resume = false;
    };
    std::vector<Level> levels;
    auto open = [&](od::value& value, od::json_type kind, int at) {
        enter(at);
        Level level{kind == od::json_type::object, {}, {}, {}, {}};
        if (level.isObject) {
            od::object object = take(value.get_object());
            level.objectAt = take(object.begin());
            level.objectEnd = take(object.end());
        } else {
            od::array array = take(value.get_array());
            level.arrayAt = take(array.begin());
            level.arrayEnd = take(array.end());
        }
        levels.push_back(std::move(level));
    };
    open(top, type, depth);
    while (!levels.empty()) {
        Level& level = levels.back();
        int at = depth + static_cast<int>(levels.size());
        bool descended = false;
        if (level.isObject) {
            if (level.resume) ++level.objectAt;
            level.resume = false;
            for (; level.objectAt != level.objectEnd; ++level.objectAt) {
                od::field field = take(*level.objectAt);
                keyText(field);
                od::json_type kind = typeOf(field.value());
                if (kind == od::json_type::array || kind == od::json_type::object) {
                    level.resume = true;
                    open(field.value(), kind, at);
                    descended = true;
                    break;
                }
                checkScalar(field.value(), kind);
            }
        } else {
            if (level.resume) ++level.arrayAt;
            level.resume = false;
            for (; level.arrayAt != level.arrayEnd; ++level.arrayAt) {
                od::value element = take(*level.arrayAt);
                od::json_type kind = typeOf(element);
                if (kind == od::json_type::array || kind == od::json_type::object) {
                    level.resume = true;
                    open(element, kind, at);
                    descended = true;
                    break;
                }
                checkScalar(element, kind);
            }
        }
        if (!descended) levels.pop_back();
    }
}

// The keys a bookmark node reads; a root reads two more.
enum class NodeKey { id, title, url, dateAdded, children, folderType, syncing };

std::optional<NodeKey> nodeKey(std::string_view key) {
    switch (key.size()) {
        case 2: if (key == "id") return NodeKey::id; break;
        case 3: if (key == "url") return NodeKey::url; break;
        case 5: if (key == "title") return NodeKey::title; break;
        case 7: if (key == "syncing") return NodeKey::syncing; break;
        case 8: if (key == "children") return NodeKey::children; break;
        case 9: if (key == "dateAdded") return NodeKey::dateAdded; break;
        case 10: if (key == "folderType") return NodeKey::folderType; break;
    }
    return std::nullopt;
}

// A root and the whole tree below it, as BookmarkNode::fromJson reads each
// node, in the payload's order and without recursion: a node's object and a
// children's array are each a level of the walk. A node is made where it
// stays, in its parent's children, which grow only while none of their
// nodes is being read.
class TreeWalk {
public:
    TreeWalk(ChromeBookmarks::Root& root, od::value& value, int depth) : root_(root) {
        openNode(value, root.folder, depth);
    }

    void run() {
        while (!levels_.empty()) {
            if (levels_.back().isNode ? node() : children()) continue;
            Level& done = levels_.back();
            if (done.isNode && !done.hasID) throw Decline{};
            if (!done.isNode && done.children->capacity() != done.children->size()) done.children->shrink_to_fit();
            levels_.pop_back();
        }
    }

private:
    struct Level {
        bool isNode;
        int depth;
        BookmarkNode* node = nullptr;                  // a node's level
        std::vector<BookmarkNode>* children = nullptr;  // a children's level
        od::object_iterator objectAt, objectEnd;
        od::array_iterator arrayAt, arrayEnd;
        SeenKeys seen;
        bool hasID = false;
        bool resume = false;
    };

    void openNode(od::value& value, BookmarkNode& made, int depth) {
        enter(depth);
        od::object object = take(value.get_object());
        Level level{true, depth, &made, nullptr, take(object.begin()), take(object.end()), {}, {}, {}};
        levels_.push_back(std::move(level));
    }

    void openChildren(od::value& value, BookmarkNode& parent, int depth) {
        enter(depth);
        od::array array = take(value.get_array());
        Level level{false, depth, nullptr, &parent.children, {}, {}, take(array.begin()), take(array.end()), {}};
        levels_.push_back(std::move(level));
    }

    // Reads the node's fields up to its children's array, if any; false once
    // the object is done.
    bool node() {
        Level& level = levels_.back();
        if (level.resume) ++level.objectAt;
        level.resume = false;
        bool isRoot = levels_.size() == 1;
        for (; level.objectAt != level.objectEnd; ++level.objectAt) {
            od::field field = take(*level.objectAt);
            std::optional<NodeKey> key = nodeKey(keyText(field));
            od::value& value = field.value();
            if (!key || (!isRoot && (*key == NodeKey::folderType || *key == NodeKey::syncing))) {
                skip(value, level.depth + 1);
                continue;
            }
            level.seen.mark(*key);
            BookmarkNode& node = *level.node;
            switch (*key) {
                case NodeKey::id:
                    node.id = string(value);
                    level.hasID = true;
                    break;
                case NodeKey::title:
                    if (!isNull(value)) node.title = string(value);
                    break;
                case NodeKey::url: node.url = optionalString(value); break;
                case NodeKey::dateAdded: node.dateAdded = optionalNumber(value); break;
                case NodeKey::children:
                    if (isNull(value)) break;
                    level.resume = true;
                    openChildren(value, node, level.depth + 1);
                    return true;
                case NodeKey::folderType: root_.folderType = optionalString(value); break;
                case NodeKey::syncing: root_.syncing = optionalBool(value); break;
            }
        }
        return false;
    }

    // Starts the next child; false once the array is done.
    bool children() {
        Level& level = levels_.back();
        if (level.resume) ++level.arrayAt;
        level.resume = false;
        if (level.arrayAt == level.arrayEnd) return false;
        od::value child = take(*level.arrayAt);
        level.resume = true;
        BookmarkNode& made = level.children->emplace_back();
        openNode(child, made, level.depth + 1);
        return true;
    }

    ChromeBookmarks::Root& root_;
    std::vector<Level> levels_;
};

ChromeBookmarks readTree(od::value& value, int depth) {
    enter(depth);
    ChromeBookmarks tree;
    SeenKeys seen;
    bool hasRoots = false;
    for (auto result : take(value.get_object())) {
        od::field field = take(std::move(result));
        if (keyText(field) != "roots") {
            skip(field.value(), depth + 1);
            continue;
        }
        seen.mark(0);
        if (isNull(field.value())) continue;
        hasRoots = true;
        enter(depth + 1);
        for (auto element : take(field.value().get_array())) {
            od::value rootValue = take(std::move(element));
            ChromeBookmarks::Root& root = tree.roots.emplace_back();
            TreeWalk(root, rootValue, depth + 2).run();
        }
        tree.roots.shrink_to_fit();
    }
    if (!hasRoots) throw Decline{};
    return tree;
}

ExtensionMessage::RootFolder readRootFolder(od::value& value, int depth) {
    enter(depth);
    ExtensionMessage::RootFolder root;
    SeenKeys seen;
    bool hasTitle = false, hasBookmarks = false;
    for (auto result : take(value.get_object())) {
        od::field field = take(std::move(result));
        std::string_view key = keyText(field);
        od::value& v = field.value();
        if (key == "title") {
            seen.mark(0);
            if (isNull(v)) continue;
            root.title = string(v);
            hasTitle = true;
        } else if (key == "folderType") {
            seen.mark(1);
            root.folderType = optionalString(v);
        } else if (key == "syncing") {
            seen.mark(2);
            root.syncing = optionalBool(v);
        } else if (key == "bookmarks") {
            seen.mark(3);
            auto bookmarks = optionalInteger(v);
            if (!bookmarks) continue;
            root.bookmarks = *bookmarks;
            hasBookmarks = true;
        } else {
            skip(v, depth + 1);
        }
    }
    if (!hasTitle || !hasBookmarks) throw Decline{};
    return root;
}

WrittenNode readWrittenNode(od::value& value, int depth) {
    enter(depth);
    WrittenNode node;
    SeenKeys seen;
    bool hasTitle = false;
    for (auto result : take(value.get_object())) {
        od::field field = take(std::move(result));
        std::string_view key = keyText(field);
        od::value& v = field.value();
        if (key == "title") {
            seen.mark(0);
            if (isNull(v)) continue;
            node.title = string(v);
            hasTitle = true;
        } else if (key == "url") {
            seen.mark(1);
            node.url = optionalString(v);
        } else if (key == "dateAdded") {
            seen.mark(2);
            node.dateAdded = optionalNumber(v);
        } else {
            skip(v, depth + 1);
        }
    }
    if (!hasTitle) throw Decline{};
    return node;
}

std::string elementString(od::value& value, int) {
    return string(value);
}

std::optional<std::string> canonicalURL(od::value& value, int) {
    return optionalString(value);
}

template <typename Read>
auto list(od::value& value, int depth, Read read) -> std::optional<std::vector<decltype(read(value, depth))>> {
    if (isNull(value)) return std::nullopt;
    enter(depth);
    std::vector<decltype(read(value, depth))> result;
    for (auto element : take(value.get_array())) {
        od::value item = take(std::move(element));
        result.push_back(read(item, depth + 1));
    }
    return result;
}

// A map of the members; a name given twice is the general parser's to settle.
template <typename Read>
auto map(od::value& value, int depth, Read read)
    -> std::optional<std::map<std::string, decltype(read(value, depth))>> {
    if (isNull(value)) return std::nullopt;
    enter(depth);
    std::map<std::string, decltype(read(value, depth))> result;
    for (auto member : take(value.get_object())) {
        od::field field = take(std::move(member));
        std::string name(keyText(field));
        if (!result.emplace(std::move(name), read(field.value(), depth + 1)).second) throw Decline{};
    }
    return result;
}

enum class MessageKey {
    type, id, version, profile, renewedFrom, bookmarks, folders, roots, tree,
    urls, created, completed, skipped, written, found, failure, message
};

std::optional<MessageKey> messageKey(std::string_view name) {
    static constexpr std::pair<std::string_view, MessageKey> keys[] = {
        {"type", MessageKey::type},       {"id", MessageKey::id},
        {"version", MessageKey::version}, {"profile", MessageKey::profile},
        {"renewedFrom", MessageKey::renewedFrom}, {"bookmarks", MessageKey::bookmarks},
        {"folders", MessageKey::folders}, {"roots", MessageKey::roots},
        {"tree", MessageKey::tree},       {"urls", MessageKey::urls},
        {"created", MessageKey::created}, {"completed", MessageKey::completed},
        {"skipped", MessageKey::skipped}, {"written", MessageKey::written},
        {"found", MessageKey::found},     {"failure", MessageKey::failure},
        {"message", MessageKey::message}};
    for (const auto& [text, key] : keys) {
        if (text == name) return key;
    }
    return std::nullopt;
}

ExtensionMessage readMessage(od::object object) {
    constexpr int depth = 1;
    ExtensionMessage message;
    SeenKeys seen;
    bool hasType = false;
    for (auto result : object) {
        od::field field = take(std::move(result));
        std::optional<MessageKey> key = messageKey(keyText(field));
        od::value& v = field.value();
        if (!key) {
            skip(v, depth + 1);
            continue;
        }
        seen.mark(*key);
        switch (*key) {
            case MessageKey::type: {
                if (isNull(v)) break;
                auto kind = ExtensionMessage::kindFromRawValue(text(v));
                if (!kind) throw Decline{};
                message.type = *kind;
                hasType = true;
                break;
            }
            case MessageKey::id: message.id = optionalString(v); break;
            case MessageKey::version: message.version = optionalString(v); break;
            case MessageKey::profile: message.profile = optionalString(v); break;
            case MessageKey::renewedFrom: message.renewedFrom = optionalString(v); break;
            case MessageKey::bookmarks: message.bookmarks = optionalInteger(v); break;
            case MessageKey::folders: message.folders = optionalInteger(v); break;
            case MessageKey::roots: message.roots = list(v, depth + 1, readRootFolder); break;
            case MessageKey::tree:
                if (!isNull(v)) message.tree = readTree(v, depth + 1);
                break;
            case MessageKey::urls: message.urls = map(v, depth + 1, canonicalURL); break;
            case MessageKey::created: message.created = map(v, depth + 1, elementString); break;
            case MessageKey::completed: {
                auto completed = optionalInteger(v);
                if (completed && (*completed < std::numeric_limits<int>::min() ||
                                  *completed > std::numeric_limits<int>::max())) {
                    throw Decline{};
                }
                if (completed) message.completed = static_cast<int>(*completed);
                break;
            }
            case MessageKey::skipped: message.skipped = list(v, depth + 1, elementString); break;
            case MessageKey::written: message.written = map(v, depth + 1, readWrittenNode); break;
            case MessageKey::found: message.found = optionalBool(v); break;
            case MessageKey::failure: message.failure = optionalString(v); break;
            case MessageKey::message: message.message = optionalString(v); break;
        }
    }
    if (!hasType) throw Decline{};
    return message;
}

}  // namespace

std::optional<ExtensionMessage> FastMessageReader::read(std::string_view payload) {
    // A byte order mark the general parser skips; what follows it is the same.
    if (payload.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    // The on-demand parser indexes the payload and reads values only when
    // asked, so no document of the whole reply is built beside the message.
    // It reads past the end, so it needs padded bytes.
    simdjson::padded_string padded(payload);
    od::parser parser;
    od::document document;
    if (parser.iterate(padded).get(document) != simdjson::SUCCESS) return std::nullopt;
    try {
        ExtensionMessage message = readMessage(take(document.get_object()));
        // Nothing may follow the message.
        if (document.current_location().error() != simdjson::OUT_OF_BOUNDS) return std::nullopt;
        return message;
    } catch (const Decline&) {
        return std::nullopt;
    }
}

}  // namespace quendral
