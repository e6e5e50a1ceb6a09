/*
 * Keeps an editable tree of bookmark nodes in one flat table of entries addressed by handle, with
 * each folder's children held as an implicit treap whose in-order sequence is the child order. The
 * constructor enters the given roots through insert, which gets handles from handleFor and records
 * them in the shared built tables; sealing then sends every later id into the copy's own added
 * maps. Queries such as find, rank, topAncestors and below read this table, while move, add,
 * remove and update edit it through split, merge, insertChild and eraseChild, which keep each
 * treap's sizes and up links consistent.
 */
#include "core/planning/working_tree.h"

#include <algorithm>
#include <utility>

#include "core/model/bookmark_stats.h"
#include "core/support/text_key.h"

namespace quendral {
namespace {

// Treap priorities: a fixed mix of the handle, so every copy and every run
// shapes its lists the same way.
std::uint64_t priority(WorkingTree::Handle node) {
    // Mixes the handle's bits with fixed multiplies and shifts; the result depends on the handle
    // alone, so merge arranges treap nodes the same way in every copy.
    std::uint64_t z = node + 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Follows parents upward and calls step(h) for each ancestor reached. Stops
// at a root, at a missing parent (reached, then stops) or when the chain comes
// back to a node it passed (a loop that repeated ids can make); returns
// whether it looped.
template <typename Contains, typename ParentOf, typename Step>
bool walkUp(WorkingTree::Handle node, Contains&& contains, ParentOf&& parentOf, Step&& step) {
    // Cycle check without a visited set: the mark moves to the current node after 1, 2, 4, 8...
    // steps, so once it sits in a loop and the gap between moves reaches the loop's length, the
    // walk meets it again. Example, loop A->B->A from A: step 1 reaches B (new mark), step 2
    // reaches A (new mark, next move at step 4), step 3 reaches B, and step 4 comes back to A and
    // returns true without calling step.
    WorkingTree::Handle current = node;
    WorkingTree::Handle mark = node;
    std::size_t steps = 0;
    std::size_t nextMark = 1;
    while (contains(current) && parentOf(current) != WorkingTree::none) {
        current = parentOf(current);
        if (current == mark) return true;
        step(current);
        if (++steps == nextMark) {
            mark = current;
            nextMark *= 2;
        }
    }
    return false;
}

}  // namespace

// Empty and sealed from the start, so any node added later goes to the added maps.
WorkingTree::WorkingTree()
    : builtNumbers_(std::make_shared<std::vector<Handle>>()),
      builtIDs_(std::make_shared<std::vector<Handle>>()),
      texts_(std::make_shared<TextTable>()),
      sealed_(true) {}

WorkingTree::WorkingTree(const std::vector<ChromeBookmarks::Root>& roots, std::shared_ptr<TextTable> texts)
    : builtNumbers_(std::make_shared<std::vector<Handle>>()),
      builtIDs_(std::make_shared<std::vector<Handle>>()),
      texts_(texts ? std::move(texts) : std::make_shared<TextTable>()) {
    std::size_t count = itemCount(roots);
    entries_.reserve(count);
    // Ids with a number at or above this limit are looked up as text, so the number table grows
    // with the tree's size rather than its largest id: 500 items give 4 * 500 + 1024 = 3024. The
    // cap keeps the value within uint32_t.
    numberLimit_ = static_cast<std::uint32_t>(std::min<std::size_t>(4 * count + 1024, 1'000'000'000));
    for (const ChromeBookmarks::Root& root : roots) insert(root.folder, none);
    // Sealing once the roots are in freezes the built tables, which copies share; every id entered
    // from here on lands in the copy's own added maps.
    sealed_ = true;
}

std::size_t WorkingTree::itemCount(const std::vector<ChromeBookmarks::Root>& roots) {
    std::vector<const BookmarkNode*> folders;
    for (const ChromeBookmarks::Root& root : roots) folders.push_back(&root.folder);
    BookmarkStats below = BookmarkStats::fromContainers(folders);
    // The root folders themselves plus every bookmark and folder counted below them.
    return folders.size() + static_cast<std::size_t>(below.bookmarks + below.folders);
}

std::optional<std::uint32_t> WorkingTree::numberOf(std::string_view id) const {
    // Leading zeros are refused so that "07" stays a text id apart from "7"; at most nine digits
    // keeps the value below 1,000,000,000, which fits in 32 bits.
    if (id.empty() || id.size() > 9 || (id.front() == '0' && id.size() > 1)) return std::nullopt;
    std::uint32_t number = 0;
    for (char c : id) {
        if (c < '0' || c > '9') return std::nullopt;
        number = 10 * number + static_cast<std::uint32_t>(c - '0');
    }
    if (number >= numberLimit_) return std::nullopt;
    return number;
}

WorkingTree::Handle WorkingTree::find(std::string_view id) const {
    Handle node = none;
    // An id that reads as a number is looked up only by number; an added entry wins over a built
    // one for the same number.
    if (std::optional<std::uint32_t> number = numberOf(id)) {
        if (auto added = addedNumbers_.find(*number); added != addedNumbers_.end()) {
            node = added->second;
        } else if (*number < builtNumbers_->size()) {
            node = (*builtNumbers_)[*number];
        }
        return isPresent(node) ? node : none;
    }
    TextID key = texts_->find(id);
    // When the text table has no id for this text, no node can carry it.
    if (key == noText) return none;
    if (auto added = addedIDs_.find(key); added != addedIDs_.end()) {
        node = added->second;
    } else if (key < builtIDs_->size()) {
        node = (*builtIDs_)[key];
    }
    return isPresent(node) ? node : none;
}

void WorkingTree::prefetchFind(std::string_view id) const {
    std::optional<std::uint32_t> number = numberOf(id);
    if (!number || *number >= builtNumbers_->size()) return;
    // A compiler builtin hint; only the built number table is touched, so added and text ids get
    // no prefetch.
    __builtin_prefetch(&(*builtNumbers_)[*number]);
}

std::pair<WorkingTree::Key, WorkingTree::Key> WorkingTree::idKeys(std::string_view id) const {
    // An ASCII id is its own canonical form: one text serves both. A
    // non-ASCII one never reads as a number, in either form.
    if (std::optional<std::uint32_t> number = numberOf(id)) return {Key{true, *number}, Key{true, *number}};
    // For an ASCII id both keys use this one text id; for other ids the lookup key comes from
    // texts_->id instead, while the second key, the one insert and add store in the entry, stays
    // this one.
    TextID exact = texts_->idOfCanonical(id);
    return {Key{false, text::isASCII(id) ? exact : texts_->id(id)}, Key{false, exact}};
}

WorkingTree::Handle WorkingTree::handleFor(Key key) {
    std::vector<Handle>& built = key.numbered ? *builtNumbers_ : *builtIDs_;
    if (!sealed_) {
        // Grows at least twofold, filling gaps with none: key 5 on a table of 2 makes it max(6, 4)
        // = 6 long.
        if (key.value >= built.size()) built.resize(std::max<std::size_t>(key.value + 1, 2 * built.size()), none);
        Handle& handle = built[key.value];
        // During construction a key seen twice gets the same handle, which is how a repeated id
        // replaces the earlier node in insert.
        if (handle == none) handle = newHandle();
        return handle;
    }
    auto& added = key.numbered ? addedNumbers_ : addedIDs_;
    if (auto found = added.find(key.value); found != added.end()) return found->second;
    // After sealing the shared built table is only read; a new key gets a fresh handle recorded in
    // this copy's added map.
    if (key.value < built.size() && built[key.value] != none) return built[key.value];
    Handle handle = newHandle();
    added.emplace(key.value, handle);
    return handle;
}

void WorkingTree::reserveAdded(std::size_t count) {
    entries_.reserve(entries_.size() + count);
    addedIDs_.reserve(addedIDs_.size() + count);
    // Each added node's client reference is a text of its own.
    texts_->reserve(texts_->size() + count);
}

WorkingTree::Handle WorkingTree::newHandle() {
    // Handles are indices into entries_ and are never reused; entries are only appended, but an
    // append can move them, so an Entry reference held across it would dangle.
    auto handle = static_cast<Handle>(entries_.size());
    entries_.emplace_back();
    return handle;
}

std::size_t WorkingTree::childCount(Handle folder) const {
    return contains(folder) ? sizeOf(entries_[folder].childRoot) : 0;
}

std::vector<WorkingTree::Handle> WorkingTree::children(Handle folder) const {
    std::vector<Handle> result;
    result.reserve(childCount(folder));
    forEachChild(folder, [&](Handle child) { result.push_back(child); });
    return result;
}

void WorkingTree::insert(const BookmarkNode& node, Handle parent) {
    // In pre-order, a batch of nodes at a time: their titles and URLs are
    // looked up together, then the nodes entered one by one.
    constexpr std::size_t batch = 1024;
    struct Pending {
        const BookmarkNode* source;
        std::size_t parent;  // the parent's place in `handles`, or `top` for `parent`
    };
    constexpr std::size_t top = std::numeric_limits<std::size_t>::max();
    // An explicit stack rather than recursion, so a deep tree does not deepen the call stack;
    // children are pushed last first so they pop in their given order.
    std::vector<Pending> pending{{&node, top}};
    std::vector<Handle> handles;  // by place in pre-order
    std::vector<Pending> nodes;
    std::vector<std::string_view> texts;  // each node's title and URL
    std::vector<TextID> ids;
    while (!pending.empty()) {
        nodes.clear();
        texts.clear();
        while (!pending.empty() && nodes.size() < batch) {
            Pending current = pending.back();
            pending.pop_back();
            // The node's place in the whole pre-order, counted across batches, so its children can
            // find its handle later.
            std::size_t place = handles.size() + nodes.size();
            nodes.push_back(current);
            const BookmarkNode& source = *current.source;
            texts.push_back(source.title);
            // Two texts per node, title at 2k and URL at 2k+1, read back below in the same order.
            texts.push_back(source.url ? std::string_view(*source.url) : std::string_view());
            for (std::size_t i = source.children.size(); i-- > 0;) pending.push_back({&source.children[i], place});
        }
        ids.resize(texts.size());
        texts_->ids(texts, ids);
        for (std::size_t k = 0; k < nodes.size(); ++k) {
            const BookmarkNode& source = *nodes[k].source;
            // A parent comes before its children in pre-order, so its handle is already in
            // handles, even when it was entered in an earlier batch.
            Handle parentHandle = nodes[k].parent == top ? parent : handles[nodes[k].parent];
            auto [key, exact] = idKeys(source.id);
            Handle handle = handleFor(key);
            handles.push_back(handle);
            // A repeated id: the earlier node leaves its parent's list and its children are
            // unlisted, though their parent fields still name this handle.
            if (entries_[handle].present) {
                if (entries_[handle].listed) eraseChild(handle);
                unlistChildren(handle);
            }
            // Taken only after handleFor, which may append to entries_ and move it.
            Entry& entry = entries_[handle];
            entry.id = exact.value;
            entry.numberedID = exact.numbered;
            entry.title = ids[2 * k];
            entry.url = ids[2 * k + 1];
            entry.hasDate = source.dateAdded.has_value();
            entry.dateAdded = source.dateAdded.value_or(0);
            entry.parent = parentHandle;
            entry.present = true;
            // A node listed as its own child would make the lists loop.
            if (contains(parentHandle) && parentHandle != handle) {
                // Appended at the current count, so siblings keep their source order.
                insertChild(parentHandle, handle, static_cast<std::uint32_t>(childCount(parentHandle)));
            }
        }
    }
}

std::vector<WorkingTree::Handle> WorkingTree::descendants(Handle node) const {
    std::vector<Handle> result;
    std::vector<Handle> pending;
    auto pushChildren = [&](Handle folder) {
        std::size_t first = pending.size();
        forEachChild(folder, [&](Handle child) { pending.push_back(child); });
        // Reversed so the stack pops children left to right, giving pre-order: for a folder
        // holding a (which holds x) and then b, the result is a, x, b.
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
    };
    pushChildren(node);
    while (!pending.empty()) {
        Handle current = pending.back();
        pending.pop_back();
        result.push_back(current);
        pushChildren(current);
    }
    return result;
}

WorkingTree::Handle WorkingTree::topAncestor(Handle node) const {
    Handle top = node;
    // Each ancestor overwrites top, so it ends as the last node reached: the root, or the missing
    // parent where the chain breaks.
    bool looped = walkUp(
        node, [&](Handle h) { return contains(h); }, [&](Handle h) { return entries_[h].parent; },
        [&](Handle h) { top = h; });
    return looped ? none : top;
}

std::vector<WorkingTree::Handle> WorkingTree::topAncestors() const {
    // Each chain upward is walked once: a node takes the top of the first
    // node above it whose top is known. A chain that comes back to a node of
    // the walk loops, and so does every chain that runs into it.
    constexpr Handle unknown = none - 1;
    constexpr Handle walking = none - 2;
    std::vector<Handle> tops(entries_.size(), unknown);
    std::vector<Handle> path;
    for (Handle start = 0; start < entries_.size(); ++start) {
        if (tops[start] != unknown) continue;
        Handle top = none;
        Handle current = start;
        while (true) {
            // A node not present, or one with no parent, is its own top.
            if (!contains(current) || entries_[current].parent == none) {
                top = current;
                if (current < tops.size() && tops[current] == unknown) tops[current] = current;
                break;
            }
            tops[current] = walking;
            path.push_back(current);
            Handle parent = entries_[current].parent;
            // The parent is on the current path: the chain loops, and every node of the path gets
            // none.
            if (parent < tops.size() && tops[parent] == walking) {
                top = none;
                break;
            }
            // The parent's top is known, none for a loop included, and the whole path inherits it.
            // Example: root 0, 1 under 0, 2 under 1; handle 2 stops at once on 1, whose top is 0.
            if (parent < tops.size() && tops[parent] != unknown) {
                top = tops[parent];
                break;
            }
            // A parent that is not present ends the chain there, as in topAncestor.
            if (!contains(parent)) {
                top = parent;
                break;
            }
            current = parent;
        }
        for (Handle node : path) tops[node] = top;
        path.clear();
    }
    return tops;
}

std::vector<bool> WorkingTree::below(std::span<const Handle> folders) const {
    // A node stands below a folder when it and every node up to the folder
    // are present and listed. Each chain upward is walked once, as in
    // topAncestors; a chain that loops reaches no folder.
    enum class State : std::uint8_t { unknown, walking, below, apart };
    std::vector<State> states(entries_.size(), State::unknown);
    std::vector<Handle> path;
    // A linear search, so each step upward costs the size of `folders`.
    auto isOneOf = [&](Handle node) { return std::find(folders.begin(), folders.end(), node) != folders.end(); };
    for (Handle start = 0; start < entries_.size(); ++start) {
        State found = State::apart;
        for (Handle current = start;;) {
            if (states[current] != State::unknown) {
                // A node met again on this same walk means a loop, which reaches no folder.
                found = states[current] == State::walking ? State::apart : states[current];
                break;
            }
            // Present but unlisted nodes, such as children of a replaced duplicate, are apart, and
            // so is every chain that runs into them.
            if (!contains(current) || !entries_[current].listed) {
                states[current] = State::apart;
                break;
            }
            states[current] = State::walking;
            path.push_back(current);
            Handle parent = entries_[current].parent;
            // The walk stops at the first present folder of the set; a folder of the set is itself
            // below only when its own chain reaches another one.
            if (isOneOf(parent) && contains(parent)) {
                found = State::below;
                break;
            }
            // A root (parent none) ends the walk with the path apart.
            if (parent >= entries_.size()) break;
            current = parent;
        }
        for (Handle node : path) states[node] = found;
        path.clear();
    }
    std::vector<bool> result(entries_.size(), false);
    for (Handle node = 0; node < entries_.size(); ++node) result[node] = states[node] == State::below;
    return result;
}

int WorkingTree::depth(Handle node) const {
    // Counted through walkUp's step calls, so a looping chain gives the steps taken before the
    // loop was seen.
    int steps = 0;
    walkUp(
        node, [&](Handle h) { return contains(h); }, [&](Handle h) { return entries_[h].parent; },
        [&](Handle) { ++steps; });
    return steps;
}

int WorkingTree::targetIndex(Position position, Handle parent) const {
    auto count = static_cast<int>(childCount(parent));
    if (position.kind == Position::Kind::atEnd) return count;
    Handle sibling = position.sibling;
    bool isChild = contains(parent) && contains(sibling) && entries_[sibling].listed &&
                   entries_[sibling].parent == parent;
    // A sibling that is missing, unlisted or under another folder falls back to the end.
    if (!isChild) return count;
    // Example: children a, b, c and after(b) give rank 1 + 1 = 2.
    auto index = static_cast<int>(rank(sibling));
    return position.kind == Position::Kind::after ? index + 1 : index;
}

std::optional<int> WorkingTree::indexInParent(Handle node) const {
    if (!contains(node) || !entries_[node].listed || !contains(entries_[node].parent)) return std::nullopt;
    return static_cast<int>(rank(node));
}

bool WorkingTree::isInSubtree(Handle node, Handle root) const {
    if (node == root) return true;
    bool found = false;
    walkUp(
        node, [&](Handle h) { return contains(h) && !found; }, [&](Handle h) { return entries_[h].parent; },
        [&](Handle h) { found = found || h == root; });
    return found;
}

std::optional<int> WorkingTree::move(Handle node, Handle newParent, Position position) {
    // Roots never move.
    if (!contains(node) || entries_[node].parent == none) return std::nullopt;
    std::optional<int> oldIndex = indexInParent(node);
    // isInSubtree is true for newParent == node too, so a folder cannot move into itself.
    if (!oldIndex || isInSubtree(newParent, node)) return std::nullopt;
    Handle oldParent = entries_[node].parent;
    eraseChild(node);
    // Counted with the node already out of the list.
    int index = targetIndex(position, newParent);
    // A parent that is not present leaves the node unlisted, with its parent field set all the
    // same.
    if (contains(newParent)) insertChild(newParent, node, static_cast<std::uint32_t>(index));
    entries_[node].parent = newParent;
    if (newParent != oldParent) return index;
    if (index == *oldIndex) return std::nullopt;
    // Within one parent the carried index counts the node in its old place. Example: children a,
    // b, c, d; moving a after c gives 2 once a is out, so 3 is returned, before d while a still
    // stands at 0.
    return index > *oldIndex ? index + 1 : index;
}

void WorkingTree::update(Handle node, std::optional<TextID> title, std::optional<TextID> url) {
    if (!contains(node)) return;
    if (title) entries_[node].title = *title;
    if (url) entries_[node].url = *url;
}

void WorkingTree::remove(Handle node) {
    if (!contains(node)) return;
    // From now on find reads the present flag of each entry.
    removedAny_ = true;
    // Only nodes reached through child lists are marked; they keep their places in the removed
    // node's treap.
    for (Handle below : descendants(node)) entries_[below].present = false;
    if (entries_[node].listed) eraseChild(node);
    entries_[node].present = false;
}

WorkingTree::Handle WorkingTree::add(std::string id, TextID title, TextID url, Handle parent, int index) {
    // Always a new node: a client reference never stands for a browser node,
    // even one whose id happens to read the same.
    Handle handle = newHandle();
    auto [key, exact] = idKeys(id);
    // Replaces any earlier mapping of this key, built or added, so find(id) now returns the new
    // node.
    if (key.numbered) {
        addedNumbers_[key.value] = handle;
    } else {
        addedIDs_[key.value] = handle;
    }
    Entry& entry = entries_[handle];
    entry.id = exact.value;
    entry.numberedID = exact.numbered;
    entry.title = title;
    entry.url = url;
    entry.hasDate = false;
    entry.parent = parent;
    entry.childRoot = none;
    entry.present = true;
    if (contains(parent)) {
        auto count = static_cast<int>(childCount(parent));
        // Example: index 10 with 3 children lands at 3; a negative index lands at 0.
        insertChild(parent, handle, static_cast<std::uint32_t>(std::clamp(index, 0, count)));
    }
    return handle;
}

std::vector<std::string> WorkingTree::ids(const std::vector<Handle>& nodes) const {
    std::vector<std::string> result;
    result.reserve(nodes.size());
    for (Handle node : nodes) result.push_back(id(node));
    return result;
}

WorkingTree::Handle WorkingTree::leftmost(Handle node) const {
    if (node == none) return none;
    while (entries_[node].left != none) node = entries_[node].left;
    return node;
}

WorkingTree::Handle WorkingTree::successor(Handle node) const {
    // In-order successor within the folder's treap: the leftmost node of the right subtree, else
    // the first ancestor reached from its left side; none after the last child.
    if (entries_[node].right != none) return leftmost(entries_[node].right);
    Handle up = entries_[node].up;
    while (up != none && entries_[up].right == node) {
        node = up;
        up = entries_[up].up;
    }
    return up;
}

void WorkingTree::pull(Handle node) {
    Entry& entry = entries_[node];
    // Run after every change to a node's subtrees; besides the size it points each child's up link
    // back at the node, which keeps the links that rank and eraseChild climb.
    entry.size = 1 + sizeOf(entry.left) + sizeOf(entry.right);
    if (entry.left != none) entries_[entry.left].up = node;
    if (entry.right != none) entries_[entry.right].up = node;
}

// The recursion below follows the treap's height, which the priorities keep
// logarithmic in a folder's child count, whatever the tree's depth.
void WorkingTree::split(Handle root, std::uint32_t count, Handle& left, Handle& right) {
    if (root == none) {
        left = right = none;
        return;
    }
    if (sizeOf(entries_[root].left) < count) {
        Handle rest = none;
        // The left part keeps the root and its left subtree, so the right subtree supplies the
        // rest of count. Example: count 3 with one node on the left takes the root and the right
        // subtree's first node.
        split(entries_[root].right, count - sizeOf(entries_[root].left) - 1, rest, right);
        entries_[root].right = rest;
        pull(root);
        left = root;
    } else {
        Handle rest = none;
        split(entries_[root].left, count, left, rest);
        entries_[root].left = rest;
        pull(root);
        right = root;
    }
}

WorkingTree::Handle WorkingTree::merge(Handle left, Handle right) {
    if (left == none) return right;
    if (right == none) return left;
    // The higher priority stays on top; every left item still precedes every right item in order,
    // so the lists are concatenated whatever the shape.
    if (priority(left) > priority(right)) {
        entries_[left].right = merge(entries_[left].right, right);
        pull(left);
        return left;
    }
    entries_[right].left = merge(left, entries_[right].left);
    pull(right);
    return right;
}

std::uint32_t WorkingTree::rank(Handle node) const {
    std::uint32_t index = sizeOf(entries_[node].left);
    for (Handle up = entries_[node].up; up != none; node = up, up = entries_[up].up) {
        // Climbing from a right child, the parent and its whole left subtree stand before the
        // node.
        if (entries_[up].right == node) index += sizeOf(entries_[up].left) + 1;
    }
    return index;
}

void WorkingTree::insertChild(Handle parent, Handle node, std::uint32_t index) {
    Entry& entry = entries_[node];
    entry.left = entry.right = entry.up = none;
    entry.size = 1;
    entry.listed = true;
    Handle left = none;
    Handle right = none;
    split(entries_[parent].childRoot, index, left, right);
    Handle root = merge(merge(left, node), right);
    // The new root may keep an up link from its former place; the treap root must have none for
    // rank and eraseChild to stop there.
    entries_[root].up = none;
    entries_[parent].childRoot = root;
}

void WorkingTree::eraseChild(Handle node) {
    Entry& entry = entries_[node];
    // Merging the node's two subtrees yields its replacement, in the same order.
    Handle joined = merge(entry.left, entry.right);
    Handle up = entry.up;
    if (joined != none) entries_[joined].up = up;
    if (up == none) {
        // The node was the treap's root, so the folder named by its parent field now holds the
        // joined treap; that field must name the folder whose list holds the node.
        entries_[entry.parent].childRoot = joined;
    } else {
        if (entries_[up].left == node) {
            entries_[up].left = joined;
        } else {
            entries_[up].right = joined;
        }
        // Each ancestor loses exactly one item, the erased node; joined's size already sums its
        // parts.
        for (Handle above = up; above != none; above = entries_[above].up) --entries_[above].size;
    }
    entry.left = entry.right = entry.up = none;
    entry.size = 1;
    entry.listed = false;
}

void WorkingTree::unlistChildren(Handle folder) {
    for (Handle child : children(folder)) {
        // The children stay present with their parent fields unchanged, only out of any list.
        entries_[child].listed = false;
        entries_[child].left = entries_[child].right = entries_[child].up = none;
        entries_[child].size = 1;
    }
    entries_[folder].childRoot = none;
}

}  // namespace quendral
