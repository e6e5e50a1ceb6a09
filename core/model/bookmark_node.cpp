/*
 * Copying, destroying, comparing and JSON reading and writing of the bookmark tree, each done with
 * an explicit stack of pending pairs rather than recursion, so tree depth is limited only by
 * memory. Each walk pairs a source node with its destination (a copy, a JSON object, the other
 * tree's node) and handles one level per step. Wherever pointers into a vector of children are
 * queued, that vector is sized completely first, because growing it later would move its elements.
 * The file-local helpers deal with one node's own fields; the members deal with the descent.
 */
#include "core/model/bookmark_node.h"

#include <utility>

#include "core/support/json_reader.h"
#include "core/support/json_writer.h"
#include "core/support/text_key.h"

namespace quendral {
namespace {

// A copy of the node's own fields with an empty children list; the copy constructor fills in the
// children one level at a time.
BookmarkNode withoutChildren(const BookmarkNode& node) {
    return BookmarkNode(node.id, node.title, node.url, {}, node.dateAdded);
}

// Compares one node's fields and its child count but not the children themselves, which are left
// to the caller's walk; equal counts are what let operator== index the right side's children by
// the left's indices.
bool sameFields(const BookmarkNode& a, const BookmarkNode& b) {
    if (a.url.has_value() != b.url.has_value()) return false;
    if (a.url && !text::canonicallyEqual(*a.url, *b.url)) return false;
    return a.dateAdded == b.dateAdded && a.children.size() == b.children.size() &&
           text::canonicallyEqual(a.id, b.id) && text::canonicallyEqual(a.title, b.title);
}

// A missing title becomes an empty string, while a missing url or dateAdded stays absent, so an
// object without "url" reads as a folder.
void readFields(const json::Value& object, BookmarkNode& node) {
    json::expectObject(object, "bookmark node");
    node.id = json::requiredString(object, "id");
    node.title = json::optionalString(object, "title").value_or("");
    node.url = json::optionalString(object, "url");
    node.dateAdded = json::optionalNumber(object, "dateAdded");
}

// Only the node's own keys; writeJson adds "children" after these, which gives the key order the
// header promises.
void writeFields(const BookmarkNode& node, json::Ordered& object) {
    object["id"] = node.id;
    object["title"] = node.title;
    if (node.url) object["url"] = *node.url;
    if (node.dateAdded) object["dateAdded"] = *node.dateAdded;
}

// The keys after "children", in byte order, with a root's among them.
void streamFields(json::PrettyStream& out, const BookmarkNode& node, const std::optional<std::string>& folderType,
                  std::optional<bool> syncing) {
    if (node.dateAdded) {
        out.key("dateAdded");
        out.number(*node.dateAdded);
    }
    if (folderType) {
        out.key("folderType");
        out.string(*folderType);
    }
    out.key("id");
    out.string(node.id);
    if (syncing) {
        out.key("syncing");
        out.boolean(*syncing);
    }
    out.key("title");
    out.string(node.title);
    if (node.url) {
        out.key("url");
        out.string(*node.url);
    }
}

}  // namespace

BookmarkNode::BookmarkNode(std::string id, std::string title, std::optional<std::string> url,
                           std::vector<BookmarkNode> children, std::optional<double> dateAdded)
    : id(std::move(id)),
      title(std::move(title)),
      url(std::move(url)),
      children(std::move(children)),
      dateAdded(dateAdded) {}

BookmarkNode BookmarkNode::folder(std::string id, std::string title, std::vector<BookmarkNode> children) {
    return BookmarkNode(std::move(id), std::move(title), std::nullopt, std::move(children), std::nullopt);
}

BookmarkNode BookmarkNode::bookmark(std::string id, std::string title, std::string url) {
    return BookmarkNode(std::move(id), std::move(title), std::move(url), {}, std::nullopt);
}

// Own fields are copied in the initialiser list; the loop then walks (source, copy) pairs, giving
// each copy childless copies of the source's children and queuing each pair, so no call nests
// deeper than one level.
BookmarkNode::BookmarkNode(const BookmarkNode& other)
    : id(other.id), title(other.title), url(other.url), dateAdded(other.dateAdded) {
    std::vector<std::pair<const BookmarkNode*, BookmarkNode*>> pending{{&other, this}};
    while (!pending.empty()) {
        auto [source, target] = pending.back();
        pending.pop_back();
        target->children.reserve(source->children.size());
        for (const BookmarkNode& child : source->children) target->children.push_back(withoutChildren(child));
        // Pointers into target->children are taken only after every push_back, as a later
        // push_back could reallocate and leave them dangling; the reserve keeps the pushes to one
        // allocation.
        for (std::size_t i = 0; i < source->children.size(); ++i) {
            pending.emplace_back(&source->children[i], &target->children[i]);
        }
    }
}

// The copy is built completely before *this changes, so a throw while copying leaves *this as it
// was; the move assignment then releases the old tree.
BookmarkNode& BookmarkNode::operator=(const BookmarkNode& other) {
    if (this != &other) *this = BookmarkNode(other);
    return *this;
}

BookmarkNode& BookmarkNode::operator=(BookmarkNode&& other) noexcept {
    if (this == &other) return *this;
    // Keep the old subtree alive until the new one is taken: `other` may live inside it.
    BookmarkNode old(std::move(*this));
    // Moving a vector keeps its buffer, so a node that lived in the old subtree is still at the
    // same address inside `old` while its fields are taken.
    id = std::move(other.id);
    title = std::move(other.title);
    url = std::move(other.url);
    children = std::move(other.children);
    dateAdded = other.dateAdded;
    return *this;
}

// Flattens the tree before freeing it: children move to a local list, and each node taken from it
// hands its own children to the list and is then destroyed with none, so every nested destructor
// returns at the first line.
BookmarkNode::~BookmarkNode() {
    if (children.empty()) return;
    std::vector<BookmarkNode> pending = std::move(children);
    while (!pending.empty()) {
        BookmarkNode node = std::move(pending.back());
        pending.pop_back();
        for (BookmarkNode& child : node.children) pending.push_back(std::move(child));
        // Without this the node's destructor, at the end of this step, would find the moved-from
        // children still listed.
        node.children.clear();
    }
}

// Walks both trees in step, pairing children by index, so child order matters; the first pair that
// differs ends the walk with false.
bool operator==(const BookmarkNode& a, const BookmarkNode& b) {
    std::vector<std::pair<const BookmarkNode*, const BookmarkNode*>> pending{{&a, &b}};
    while (!pending.empty()) {
        auto [left, right] = pending.back();
        pending.pop_back();
        if (!sameFields(*left, *right)) return false;
        for (std::size_t i = 0; i < left->children.size(); ++i) {
            pending.emplace_back(&left->children[i], &right->children[i]);
        }
    }
    return true;
}

// An error from readFields propagates out, and the partly built root is discarded with it.
BookmarkNode BookmarkNode::fromJson(const json::Value& value) {
    BookmarkNode root;
    std::vector<std::pair<const json::Value*, BookmarkNode*>> pending{{&value, &root}};
    while (!pending.empty()) {
        auto [object, node] = pending.back();
        pending.pop_back();
        readFields(*object, *node);
        const json::Value* children = json::optionalArray(*object, "children");
        if (!children) continue;
        // Sized once and only then pointed into; a missing "children" key leaves the node's list
        // empty.
        node->children.resize(children->size());
        for (std::size_t i = 0; i < children->size(); ++i) {
            pending.emplace_back(&(*children)[i], &node->children[i]);
        }
    }
    return root;
}

json::Ordered BookmarkNode::toJson() const {
    json::Ordered object = json::Ordered::object();
    writeJson(object);
    return object;
}

// A folder gets an array of empty objects before its children are queued, so although the last
// child is popped first, each child is written into its own index; a bookmark never gets
// "children".
void BookmarkNode::writeJson(json::Ordered& object) const {
    std::vector<std::pair<const BookmarkNode*, json::Ordered*>> pending{{this, &object}};
    while (!pending.empty()) {
        auto [node, target] = pending.back();
        pending.pop_back();
        writeFields(*node, *target);
        if (!node->isFolder()) continue;
        json::Ordered& children = (*target)["children"] = json::Ordered::array();
        for (std::size_t i = 0; i < node->children.size(); ++i) children.push_back(json::Ordered::object());
        for (std::size_t i = 0; i < node->children.size(); ++i) {
            pending.emplace_back(&node->children[i], &children[i]);
        }
    }
}

void BookmarkNode::write(json::PrettyStream& out, const std::optional<std::string>& folderType,
                         std::optional<bool> syncing) const {
    // Each open node with the index of its next child: "children" sorts
    // first, so a node's other keys follow its last child.
    std::vector<std::pair<const BookmarkNode*, std::size_t>> open;
    auto begin = [&](const BookmarkNode& node) {
        out.beginObject();
        if (node.isFolder()) {
            out.key("children");
            out.beginArray();
        }
        open.emplace_back(&node, 0);
    };
    begin(*this);
    while (!open.empty()) {
        // A reference into `open`, which begin() may grow: `next++` and the child are read as the
        // argument before begin() runs, and after continue the loop takes back() afresh.
        auto& [node, next] = open.back();
        if (node->isFolder() && next < node->children.size()) {
            begin(node->children[next++]);
            continue;
        }
        // An empty folder arrives here at once, which still writes "children": [].
        if (node->isFolder()) out.endArray();
        // Only the node the call started from is a root, so only it carries folderType and
        // syncing.
        if (node == this) {
            streamFields(out, *node, folderType, syncing);
        } else {
            streamFields(out, *node, std::nullopt, std::nullopt);
        }
        out.endObject();
        open.pop_back();
    }
}

}  // namespace quendral
