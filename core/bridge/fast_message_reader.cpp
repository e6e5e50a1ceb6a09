/*
 * Reads an extension message from an on-demand JSON parse straight into ExtensionMessage and its
 * nested types. readMessage walks the top-level object with forEachMember and hands each known key
 * to a reader: the scalar helpers, list and map for collections, readRootFolder and
 * readWrittenNode for small objects, and readTree for the bookmark tree. readTree gives each root
 * to a TreeWalk, which keeps an explicit stack of levels, so a deep tree never deepens the call
 * stack. Any input a reader refuses throws Decline rather than a typed error. Every reader passes
 * on a depth one greater for each level of nesting it enters.
 */
#include "core/bridge/fast_message_reader.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/support/json_on_demand.h"
#include "core/support/json_reader.h"

namespace quendral {
namespace {

using namespace json::onDemand;

// The keys a bookmark node reads; a root reads two more.
enum class NodeKey { id, title, url, dateAdded, children, folderType, syncing };

// Switching on the length first compares each key with at most one candidate. Any other key gives
// nullopt, including one of a known length but different text such as "ids", and the caller then
// skips its value.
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
    // Only pushes the root's own object as the first level; nothing is read until run is called.
    // depth is the nesting level of that object.
    TreeWalk(ChromeBookmarks::Root& root, od::value& value, int depth) : root_(root) {
        openNode(value, root.folder, depth);
    }

    // A true result from node or children means a deeper level was pushed, and the loop reads it
    // next. A false result means the top level is exhausted, so it is checked and popped. For a
    // root with children [a], the steps are: the root reads up to "children" and pushes the array,
    // the array pushes a, a ends and is popped, the array ends and is popped, and the root resumes
    // after its children field.
    void run() {
        while (!levels_.empty()) {
            if (levels_.back().isNode ? node() : children()) continue;
            Level& done = levels_.back();
            // A node object that ended without an "id" key is refused.
            if (done.isNode && !done.hasID) throw Decline{};
            // Children grow by emplace_back, so spare capacity is given back once their array
            // ends. By then no deeper level points into the vector, so moving the nodes harms
            // nothing.
            if (!done.isNode && done.children->capacity() != done.children->size()) done.children->shrink_to_fit();
            levels_.pop_back();
        }
    }

private:
    // One entry of the walk stack. It is either a node's object, using node, the object iterators,
    // seen and hasID, or a children's array, using children and the array iterators. resume means
    // the iterator still rests on the element that pushed a deeper level and must step past it
    // first.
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
        // The empty braces fill the array iterators and seen; hasID and resume keep their
        // defaults.
        Level level{true, depth, &made, nullptr, take(object.begin()), take(object.end()), {}, {}, {}};
        levels_.push_back(std::move(level));
    }

    void openChildren(od::value& value, BookmarkNode& parent, int depth) {
        enter(depth);
        od::array array = take(value.get_array());
        // The empty braces fill the object iterators and seen; the array iterators walk the
        // children one by one.
        Level level{false, depth, nullptr, &parent.children, {}, {}, take(array.begin()), take(array.end()), {}};
        levels_.push_back(std::move(level));
    }

    // Reads the node's fields up to its children's array, if any; false once
    // the object is done.
    bool node() {
        Level& level = levels_.back();
        // When the children's level has just been popped, objectAt still points at the "children"
        // field, so it advances before reading on.
        if (level.resume) ++level.objectAt;
        level.resume = false;
        // Only the bottom of the stack is the root's own object.
        bool isRoot = levels_.size() == 1;
        for (; level.objectAt != level.objectEnd; ++level.objectAt) {
            od::field field = take(*level.objectAt);
            std::optional<NodeKey> key = nodeKey(keyText(field));
            od::value& value = field.value();
            // Unknown keys, and folderType or syncing below the root, are skipped whole at the
            // depth of the node's members.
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
                    // A null title leaves the node's default title in place.
                    if (!isNull(value)) node.title = string(value);
                    break;
                case NodeKey::url: node.url = optionalString(value); break;
                case NodeKey::dateAdded: node.dateAdded = optionalNumber(value); break;
                case NodeKey::children:
                    // A null children value is treated as absent: no level is pushed.
                    if (isNull(value)) break;
                    // resume is set before openChildren because the push may move levels_ and
                    // leave `level` dangling. Returning at once keeps the code from touching it
                    // again.
                    level.resume = true;
                    openChildren(value, node, level.depth + 1);
                    return true;
                // The root-only fields go to the Root, not to its folder node.
                case NodeKey::folderType: root_.folderType = optionalString(value); break;
                case NodeKey::syncing: root_.syncing = optionalBool(value); break;
            }
        }
        return false;
    }

    // Starts the next child; false once the array is done.
    bool children() {
        Level& level = levels_.back();
        // After a child's node level pops, arrayAt still points at that child.
        if (level.resume) ++level.arrayAt;
        level.resume = false;
        if (level.arrayAt == level.arrayEnd) return false;
        od::value child = take(*level.arrayAt);
        level.resume = true;
        // The push may move earlier siblings. That harms nothing, because each of them was fully
        // read and popped before this child was made.
        BookmarkNode& made = level.children->emplace_back();
        openNode(child, made, level.depth + 1);
        return true;
    }

    // Receives the root-only fields folderType and syncing.
    ChromeBookmarks::Root& root_;
    // The walk stack; its back is the innermost open object or array.
    std::vector<Level> levels_;
};

enum class TreeKey { roots };

constexpr KnownName<TreeKey> treeNames[] = {{"roots", TreeKey::roots}};

// The tree's only known member is "roots". Each element of it becomes one Root read by its own
// TreeWalk, at depth + 2 because the array sits at depth + 1.
ChromeBookmarks readTree(od::value& value, int depth) {
    ChromeBookmarks tree;
    bool hasRoots = false;
    forEachMember(value, depth, treeNames, [&](TreeKey, od::value& roots) {
        if (isNull(roots)) return;
        hasRoots = true;
        enter(depth + 1);
        for (auto element : take(roots.get_array())) {
            od::value rootValue = take(std::move(element));
            ChromeBookmarks::Root& root = tree.roots.emplace_back();
            TreeWalk(root, rootValue, depth + 2).run();
        }
        tree.roots.shrink_to_fit();
    });
    // A tree whose roots are missing or null is refused.
    if (!hasRoots) throw Decline{};
    return tree;
}

enum class RootFolderKey { title, folderType, syncing, bookmarks };

constexpr KnownName<RootFolderKey> rootFolderNames[] = {{"title", RootFolderKey::title},
                                                        {"folderType", RootFolderKey::folderType},
                                                        {"syncing", RootFolderKey::syncing},
                                                        {"bookmarks", RootFolderKey::bookmarks}};

// title and bookmarks are gathered as optionals and checked with required only after all members
// are read, so the order of keys in the object does not matter.
ExtensionMessage::RootFolder readRootFolder(od::value& value, int depth) {
    ExtensionMessage::RootFolder root;
    std::optional<std::string> title;
    std::optional<std::int64_t> bookmarks;
    forEachMember(value, depth, rootFolderNames, [&](RootFolderKey key, od::value& v) {
        switch (key) {
            case RootFolderKey::title: title = optionalString(v); break;
            case RootFolderKey::folderType: root.folderType = optionalString(v); break;
            case RootFolderKey::syncing: root.syncing = optionalBool(v); break;
            case RootFolderKey::bookmarks: bookmarks = optionalInteger(v); break;
        }
    });
    root.title = required(std::move(title));
    root.bookmarks = required(bookmarks);
    return root;
}

enum class WrittenKey { title, url, dateAdded };

constexpr KnownName<WrittenKey> writtenNames[] = {
    {"title", WrittenKey::title}, {"url", WrittenKey::url}, {"dateAdded", WrittenKey::dateAdded}};

// The same gather-then-require pattern as readRootFolder, with only title required.
WrittenNode readWrittenNode(od::value& value, int depth) {
    WrittenNode node;
    std::optional<std::string> title;
    forEachMember(value, depth, writtenNames, [&](WrittenKey key, od::value& v) {
        switch (key) {
            case WrittenKey::title: title = optionalString(v); break;
            case WrittenKey::url: node.url = optionalString(v); break;
            case WrittenKey::dateAdded: node.dateAdded = optionalNumber(v); break;
        }
    });
    node.title = required(std::move(title));
    return node;
}

// The depth is unused because a string has no nesting; the signature matches what list and map
// call.
std::string elementString(od::value& value, int) {
    return string(value);
}

// Unlike elementString, this lets a map entry hold null.
std::optional<std::string> canonicalURL(od::value& value, int) {
    return optionalString(value);
}

// The element type is whatever read returns. A null value gives nullopt, so it is kept apart from
// an empty array.
template <typename Read>
auto list(od::value& value, int depth, Read read) -> std::optional<std::vector<decltype(read(value, depth))>> {
    if (isNull(value)) return std::nullopt;
    return elements(value, depth, read);
}

// A map of the members; a name given twice is the general parser's to settle.
template <typename Read>
auto map(od::value& value, int depth, Read read)
    -> std::optional<std::map<std::string, decltype(read(value, depth))>> {
    // As in list, null gives nullopt rather than an empty map.
    if (isNull(value)) return std::nullopt;
    return memberMap<std::map<std::string, decltype(read(value, depth))>>(value, depth, read);
}

enum class MessageKey {
    type, id, version, profile, renewedFrom, bookmarks, folders, roots, tree,
    urls, created, completed, skipped, written, found, failure, message
};

constexpr KnownName<MessageKey> messageNames[] = {
    {"type", MessageKey::type},       {"id", MessageKey::id},
    {"version", MessageKey::version}, {"profile", MessageKey::profile},
    {"renewedFrom", MessageKey::renewedFrom}, {"bookmarks", MessageKey::bookmarks},
    {"folders", MessageKey::folders}, {"roots", MessageKey::roots},
    {"tree", MessageKey::tree},       {"urls", MessageKey::urls},
    {"created", MessageKey::created}, {"completed", MessageKey::completed},
    {"skipped", MessageKey::skipped}, {"written", MessageKey::written},
    {"found", MessageKey::found},     {"failure", MessageKey::failure},
    {"message", MessageKey::message}};

// The top object's members are at depth 1, and nested readers start from depth + 1.
ExtensionMessage readMessage(od::object& object) {
    constexpr int depth = 1;
    ExtensionMessage message;
    bool hasType = false;
    forEachMember(object, depth, messageNames, [&](MessageKey key, od::value& v) {
        switch (key) {
            case MessageKey::type: {
                // A null type counts as missing, so hasType stays false and the message is refused
                // at the end.
                if (isNull(v)) break;
                auto kind = ExtensionMessage::kindFromRawValue(text(v));
                // A type string that names no known kind is refused.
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
                // A null tree leaves message.tree unset rather than reading an empty one.
                if (!isNull(v)) message.tree = readTree(v, depth + 1);
                break;
            case MessageKey::urls: message.urls = map(v, depth + 1, canonicalURL); break;
            case MessageKey::created: message.created = map(v, depth + 1, elementString); break;
            case MessageKey::completed: {
                auto completed = optionalInteger(v);
                // A value outside int, for example 3000000000, is refused rather than truncated by
                // the cast below.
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
    });
    if (!hasType) throw Decline{};
    return message;
}

}  // namespace

// The payload is read as one JSON object by readMessage; allocated is passed through unchanged.
std::optional<ExtensionMessage> FastMessageReader::read(std::string_view payload, std::size_t allocated) {
    return json::onDemand::readObject(payload, allocated, readMessage);
}

}  // namespace quendral
