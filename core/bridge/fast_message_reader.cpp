#include "core/bridge/fast_message_reader.h"

#include <simdjson.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/support/json_reader.h"

namespace quendral {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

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

simdjson::dom::object object(element value) {
    simdjson::dom::object result;
    if (value.get_object().get(result) != simdjson::SUCCESS) throw Decline{};
    return result;
}

simdjson::dom::array array(element value) {
    simdjson::dom::array result;
    if (value.get_array().get(result) != simdjson::SUCCESS) throw Decline{};
    return result;
}

std::string_view stringView(element value) {
    std::string_view result;
    if (value.get_string().get(result) != simdjson::SUCCESS) throw Decline{};
    return result;
}

std::string string(element value) {
    return std::string(stringView(value));
}

// Absent and null read the same, as everywhere.
std::optional<std::string> optionalString(element value) {
    if (value.is_null()) return std::nullopt;
    return string(value);
}

std::optional<bool> optionalBool(element value) {
    if (value.is_null()) return std::nullopt;
    bool result = false;
    if (value.get_bool().get(result) != simdjson::SUCCESS) throw Decline{};
    return result;
}

// A JSON integer within 64 bits; floats and larger numbers are the general
// reader's to refuse.
std::optional<std::int64_t> optionalInteger(element value) {
    if (value.is_null()) return std::nullopt;
    if (value.type() != element_type::INT64) throw Decline{};
    return value.get_int64().value_unsafe();
}

std::optional<double> optionalNumber(element value) {
    switch (value.type()) {
        case element_type::NULL_VALUE: return std::nullopt;
        case element_type::INT64: return static_cast<double>(value.get_int64().value_unsafe());
        case element_type::UINT64: return static_cast<double>(value.get_uint64().value_unsafe());
        case element_type::DOUBLE: return value.get_double().value_unsafe();
        default: throw Decline{};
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

// One node's own fields, as BookmarkNode::fromJson reads them; gives its
// children's array, when it has one. A root also takes its two keys.
std::optional<simdjson::dom::array> readNode(element value, BookmarkNode& node,
                                             ChromeBookmarks::Root* root = nullptr) {
    SeenKeys seen;
    bool hasID = false;
    std::optional<simdjson::dom::array> children;
    for (simdjson::dom::key_value_pair field : object(value)) {
        std::optional<NodeKey> key = nodeKey(field.key);
        if (!key || (root == nullptr && (*key == NodeKey::folderType || *key == NodeKey::syncing))) continue;
        seen.mark(*key);
        switch (*key) {
            case NodeKey::id:
                node.id = string(field.value);
                hasID = true;
                break;
            case NodeKey::title:
                if (!field.value.is_null()) node.title = string(field.value);
                break;
            case NodeKey::url: node.url = optionalString(field.value); break;
            case NodeKey::dateAdded: node.dateAdded = optionalNumber(field.value); break;
            case NodeKey::children:
                if (!field.value.is_null()) children = array(field.value);
                break;
            case NodeKey::folderType: root->folderType = optionalString(field.value); break;
            case NodeKey::syncing: root->syncing = optionalBool(field.value); break;
        }
    }
    if (!hasID) throw Decline{};
    return children;
}

// The whole tree below a node, without recursion: every children's vector is
// sized before pointers into it are kept.
void readChildren(std::optional<simdjson::dom::array> top, BookmarkNode& parent) {
    std::vector<std::pair<simdjson::dom::array, BookmarkNode*>> pending;
    if (top) pending.emplace_back(*top, &parent);
    while (!pending.empty()) {
        auto [children, node] = pending.back();
        pending.pop_back();
        node->children.resize(children.size());
        std::size_t i = 0;
        for (element child : children) {
            BookmarkNode& made = node->children[i++];
            if (auto grandchildren = readNode(child, made)) pending.emplace_back(*grandchildren, &made);
        }
    }
}

ChromeBookmarks readTree(element value) {
    ChromeBookmarks tree;
    SeenKeys seen;
    bool hasRoots = false;
    for (simdjson::dom::key_value_pair field : object(value)) {
        if (field.key != "roots") continue;
        seen.mark(0);
        if (field.value.is_null()) continue;
        hasRoots = true;
        simdjson::dom::array roots = array(field.value);
        tree.roots.resize(roots.size());
        std::size_t i = 0;
        for (element rootValue : roots) {
            ChromeBookmarks::Root& root = tree.roots[i++];
            readChildren(readNode(rootValue, root.folder, &root), root.folder);
        }
    }
    if (!hasRoots) throw Decline{};
    return tree;
}

ExtensionMessage::RootFolder readRootFolder(element value) {
    ExtensionMessage::RootFolder root;
    SeenKeys seen;
    bool hasTitle = false, hasBookmarks = false;
    for (simdjson::dom::key_value_pair field : object(value)) {
        if (field.key == "title") {
            seen.mark(0);
            if (field.value.is_null()) continue;
            root.title = string(field.value);
            hasTitle = true;
        } else if (field.key == "folderType") {
            seen.mark(1);
            root.folderType = optionalString(field.value);
        } else if (field.key == "syncing") {
            seen.mark(2);
            root.syncing = optionalBool(field.value);
        } else if (field.key == "bookmarks") {
            seen.mark(3);
            auto bookmarks = optionalInteger(field.value);
            if (!bookmarks) continue;
            root.bookmarks = *bookmarks;
            hasBookmarks = true;
        }
    }
    if (!hasTitle || !hasBookmarks) throw Decline{};
    return root;
}

WrittenNode readWrittenNode(element value) {
    WrittenNode node;
    SeenKeys seen;
    bool hasTitle = false;
    for (simdjson::dom::key_value_pair field : object(value)) {
        if (field.key == "title") {
            seen.mark(0);
            if (field.value.is_null()) continue;
            node.title = string(field.value);
            hasTitle = true;
        } else if (field.key == "url") {
            seen.mark(1);
            node.url = optionalString(field.value);
        } else if (field.key == "dateAdded") {
            seen.mark(2);
            node.dateAdded = optionalNumber(field.value);
        }
    }
    if (!hasTitle) throw Decline{};
    return node;
}

template <typename Read>
auto list(element value, Read read) -> std::optional<std::vector<decltype(read(value))>> {
    if (value.is_null()) return std::nullopt;
    simdjson::dom::array elements = array(value);
    std::vector<decltype(read(value))> result;
    result.reserve(elements.size());
    for (element item : elements) result.push_back(read(item));
    return result;
}

// A map of the members; a name given twice is the general parser's to settle.
template <typename Read>
auto map(element value, Read read) -> std::optional<std::map<std::string, decltype(read(value))>> {
    if (value.is_null()) return std::nullopt;
    std::map<std::string, decltype(read(value))> result;
    for (simdjson::dom::key_value_pair field : object(value)) {
        if (!result.emplace(std::string(field.key), read(field.value)).second) throw Decline{};
    }
    return result;
}

std::optional<std::string> canonicalURL(element value) {
    return optionalString(value);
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

ExtensionMessage readMessage(element value) {
    ExtensionMessage message;
    SeenKeys seen;
    bool hasType = false;
    for (simdjson::dom::key_value_pair field : object(value)) {
        std::optional<MessageKey> key = messageKey(field.key);
        if (!key) continue;
        seen.mark(*key);
        element v = field.value;
        switch (*key) {
            case MessageKey::type: {
                if (v.is_null()) break;
                auto kind = ExtensionMessage::kindFromRawValue(stringView(v));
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
            case MessageKey::roots: message.roots = list(v, readRootFolder); break;
            case MessageKey::tree:
                if (!v.is_null()) message.tree = readTree(v);
                break;
            case MessageKey::urls: message.urls = map(v, canonicalURL); break;
            case MessageKey::created: message.created = map(v, string); break;
            case MessageKey::completed: {
                auto completed = optionalInteger(v);
                if (completed && (*completed < std::numeric_limits<int>::min() ||
                                  *completed > std::numeric_limits<int>::max())) {
                    throw Decline{};
                }
                if (completed) message.completed = static_cast<int>(*completed);
                break;
            }
            case MessageKey::skipped: message.skipped = list(v, string); break;
            case MessageKey::written: message.written = map(v, readWrittenNode); break;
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
    simdjson::dom::parser parser;
    // Deeper documents are refused by the parser itself, so that what it
    // accepts is never deeper than the general reader allows.
    if (parser.allocate(payload.size(), json::maxDepth) != simdjson::SUCCESS) return std::nullopt;
    element document;
    if (parser.parse(payload.data(), payload.size()).get(document) != simdjson::SUCCESS) return std::nullopt;
    try {
        return readMessage(document);
    } catch (const Decline&) {
        return std::nullopt;
    }
}

}  // namespace quendral
