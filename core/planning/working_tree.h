#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/chrome_bookmarks.h"
#include "core/planning/text_table.h"

namespace quendral {

// The planner's own editable copy of a target profile's tree. Every operation
// the planner plans is applied to it too, so later steps see the tree as the
// browser will hold it at that point. Nodes are named by handles; ids are
// looked up once. Copies are independent (they share only the text table,
// which only grows).
class WorkingTree {
public:
    using Handle = std::uint32_t;
    static constexpr Handle none = std::numeric_limits<Handle>::max();

    // Where a node is to stand among a folder's children.
    struct Position {
        enum class Kind { after, before, atEnd };
        Kind kind = Kind::atEnd;
        Handle sibling = none;
        static Position after(Handle sibling) { return {Kind::after, sibling}; }
        static Position before(Handle sibling) { return {Kind::before, sibling}; }
        static Position atEnd() { return {Kind::atEnd, none}; }
    };

    WorkingTree();
    // Every root in order, each with its whole subtree. A later node with an id
    // already present replaces the earlier one, which leaves its place.
    explicit WorkingTree(const std::vector<ChromeBookmarks::Root>& roots, std::shared_ptr<TextTable> texts = {});

    TextTable& texts() const { return *texts_; }
    // How many nodes a tree of these roots holds, roots included.
    static std::size_t itemCount(const std::vector<ChromeBookmarks::Root>& roots);

    // None unless a node with that id (canonically) is in the tree.
    Handle find(std::string_view id) const;
    // Asks for the handle find(id) of a plain decimal id will read, so that
    // many lookups out of order wait for memory side by side.
    void prefetchFind(std::string_view id) const;
    bool contains(Handle node) const { return node < entries_.size() && entries_[node].present; }
    // Handles given so far, present or removed; every handle is below this.
    std::size_t handleCount() const { return entries_.size(); }

    // The id as received (or given), not made canonical.
    std::string id(Handle node) const {
        const Entry& entry = entries_[node];
        return entry.numberedID ? std::to_string(entry.id) : std::string(texts_->text(entry.id));
    }
    TextID title(Handle node) const { return entries_[node].title; }
    TextID url(Handle node) const { return entries_[node].url; }
    bool isFolder(Handle node) const { return entries_[node].url == noText; }
    std::optional<double> dateAdded(Handle node) const {
        return entries_[node].hasDate ? std::optional(entries_[node].dateAdded) : std::nullopt;
    }
    Handle parent(Handle node) const { return entries_[node].parent; }
    // Whether the node stands in its parent's list of children.
    bool isListed(Handle node) const { return entries_[node].listed; }

    std::size_t childCount(Handle folder) const;
    std::vector<Handle> children(Handle folder) const;
    // Calls visit(child) for each child in order.
    template <typename Visit>
    void forEachChild(Handle folder, Visit&& visit) const;

    // Enters a node and its whole subtree under `parent` (none: a root).
    void insert(const BookmarkNode& node, Handle parent);
    // Every node below, depth first, the node itself excluded.
    std::vector<Handle> descendants(Handle node) const;
    // The outermost ancestor: the node itself for a root or a node not in the
    // tree, a missing parent where the chain breaks; none when the chain loops.
    Handle topAncestor(Handle node) const;
    // topAncestor of every handle below handleCount, in one sweep.
    std::vector<Handle> topAncestors() const;
    // By handle: whether the node is one that descendants() of a folder of
    // `folders` gives, in one sweep over the table in its own order.
    std::vector<bool> below(std::span<const Handle> folders) const;
    // Steps up to the top: 0 for a root or a node not in the tree; a missing
    // parent, or a node met a second time, ends the walk and is counted.
    int depth(Handle node) const;
    // The index in the parent's current children at which `position` inserts.
    int targetIndex(Position position, Handle parent) const;
    std::optional<int> indexInParent(Handle node) const;
    // Moves the node and gives the index a move operation carries (counted
    // while the node still stands in its old place), or nothing when the node
    // ends where it was, cannot move, or would enter its own subtree.
    std::optional<int> move(Handle node, Handle newParent, Position position);
    // Absent arguments leave the field as it is.
    void update(Handle node, std::optional<TextID> title, std::optional<TextID> url);
    void remove(Handle node);
    // A node the planner creates: no children, no date, at the smaller of
    // `index` and the parent's child count.
    Handle add(std::string id, TextID title, TextID url, Handle parent, int index);
    // Room for `count` nodes more than it holds, so adding them never moves the others.
    void reserveAdded(std::size_t count);

    std::vector<std::string> ids(const std::vector<Handle>& nodes) const;

private:
    // contains(), reading the entry only once some node was removed.
    bool isPresent(Handle node) const { return node < entries_.size() && (!removedAny_ || entries_[node].present); }

    struct Entry {
        // The id as it came: its number (numberedID), or its bytes in the
        // text table, for the other ids a browser gives (ASCII) the very
        // text that finds the node.
        std::uint32_t id = noText;
        TextID title = TextTable::empty;
        TextID url = noText;
        Handle parent = none;
        double dateAdded = 0;
        Handle childRoot = none;  // the children, as an implicit treap
        // This node's links within its parent's treap.
        Handle left = none;
        Handle right = none;
        Handle up = none;
        std::uint32_t size = 1;
        bool present = false;
        bool listed = false;
        bool hasDate = false;
        bool numberedID = false;
    };

    // What finds a node: the number of a plain decimal id below
    // numberLimit_, else the text id of the id's canonical form.
    struct Key {
        bool numbered = false;
        std::uint32_t value = noText;
    };
    // The number of an id written as a plain decimal ("0", "17": no sign,
    // no leading zero) below numberLimit_.
    std::optional<std::uint32_t> numberOf(std::string_view id) const;
    // The node of a key, made when there is none.
    Handle handleFor(Key key);
    // The key of an id and how its own bytes are kept, entering the texts it needs.
    std::pair<Key, Key> idKeys(std::string_view id) const;
    Handle newHandle();
    Handle leftmost(Handle node) const;
    Handle successor(Handle node) const;
    std::uint32_t sizeOf(Handle node) const { return node == none ? 0 : entries_[node].size; }
    void pull(Handle node);
    void split(Handle root, std::uint32_t count, Handle& left, Handle& right);
    Handle merge(Handle left, Handle right);
    std::uint32_t rank(Handle node) const;
    void insertChild(Handle parent, Handle node, std::uint32_t index);
    void eraseChild(Handle node);
    void unlistChildren(Handle folder);
    bool isInSubtree(Handle node, Handle root) const;

    std::vector<Entry> entries_;
    // The node of each id as built, by number and by text id, shared by
    // copies and never changed once the constructor is done; ids entered
    // later stand beside them. A browser's ids are mostly small numbers,
    // found so with no text to hash or compare.
    std::shared_ptr<std::vector<Handle>> builtNumbers_;
    std::shared_ptr<std::vector<Handle>> builtIDs_;
    std::unordered_map<std::uint32_t, Handle> addedNumbers_;
    std::unordered_map<TextID, Handle> addedIDs_;
    // Numbers from here on are kept as texts, so that a few large ids
    // never make the table by number large.
    std::uint32_t numberLimit_ = 1024;
    std::shared_ptr<TextTable> texts_;
    bool sealed_ = false;
    // Until a node is removed, every handle given is present: finding a node
    // then reads no entry, only the handle.
    bool removedAny_ = false;
};

template <typename Visit>
void WorkingTree::forEachChild(Handle folder, Visit&& visit) const {
    if (!contains(folder)) return;
    for (Handle child = leftmost(entries_[folder].childRoot); child != none; child = successor(child)) visit(child);
}

}  // namespace quendral
