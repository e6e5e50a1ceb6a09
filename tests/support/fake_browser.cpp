/*
 * Holds a bookmark profile as a flat map from id to node, where each node names its parent and
 * lists its children's ids in order, and rebuilds nested trees from that map when asked. The
 * constructor flattens each root through ingest and raises the id counter past every numeric id it
 * meets. apply hands each operation to the run overload for its kind, which checks it through
 * resolve, editable, folderAt and storedURL, each throwing Failure on bad input. A Failure ends
 * the batch and becomes its message, while the changes of the earlier operations stay in place.
 */
#include "tests/support/fake_browser.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <variant>

namespace quendral::testing {
namespace {

std::string lowered(std::string text) {
    // The char goes through unsigned char because std::tolower only takes values that fit an
    // unsigned char (or EOF).
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Only an id that from_chars reads to its very end counts: "12" gives 12, while "b1", "12a" or a
// value beyond int64 give nothing.
std::optional<std::int64_t> numericID(const std::string& id) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), value);
    if (error != std::errc() || end != id.data() + id.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::string> testCanonicalURL(const std::string& url) {
    std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos || schemeEnd == 0) return std::nullopt;
    std::size_t hostStart = schemeEnd + 3;
    std::size_t hostEnd = url.find_first_of("/?#", hostStart);
    if (hostEnd == std::string::npos) hostEnd = url.size();
    std::string result = lowered(url.substr(0, hostEnd)) + url.substr(hostEnd);
    if (hostEnd == url.size()) result += "/";
    return result;
}

FakeBrowser::FakeBrowser(const ChromeBookmarks& tree, CanonicalURL canonicalURL, Clock clock)
    : canonicalURL_(std::move(canonicalURL)), clock_(std::move(clock)) {
    // Every root shares the one node map, so an id that is repeated across two roots also throws.
    // The order of roots_ is the order that tree() gives back.
    for (const ChromeBookmarks::Root& root : tree.roots) {
        roots_.push_back({root.folder.id, root.folderType, root.syncing});
        ingest(root.folder);
    }
}

ChromeBookmarks FakeBrowser::emptyProfile() {
    ChromeBookmarks profile;
    // Because the ids are "1" to "3", a browser built on this profile gives "4" to its first
    // created node.
    profile.roots.push_back({BookmarkNode::folder("1", "Bookmarks bar"), "bookmarks-bar", false});
    profile.roots.push_back({BookmarkNode::folder("2", "Other bookmarks"), "other", false});
    profile.roots.push_back({BookmarkNode::folder("3", "Mobile bookmarks"), "mobile", false});
    return profile;
}

void FakeBrowser::ingest(const BookmarkNode& root) {
    // This is a depth-first walk with an explicit stack, so a deep tree cannot exhaust the call
    // stack. Each entry carries the id of the parent it was found under.
    std::vector<std::pair<const BookmarkNode*, std::optional<std::string>>> pending{{&root, std::nullopt}};
    while (!pending.empty()) {
        auto [node, parent] = pending.back();
        pending.pop_back();
        // The check must come before operator[], which would otherwise overwrite the earlier node
        // silently.
        if (nodes_.count(node->id) > 0) throw std::invalid_argument("duplicate bookmark id " + node->id);
        Node& entry = nodes_[node->id];
        entry = {node->title, node->url, node->dateAdded, parent, {}};
        for (const BookmarkNode& child : node->children) entry.children.push_back(child.id);
        // Children are pushed in reverse so that they are popped, and so ingested, in their stored
        // order.
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) {
            pending.emplace_back(&*child, node->id);
        }
        // With ids "1", "2", "3" and "b1", nextID_ ends at 4, because ids that are not numeric
        // leave it alone.
        if (auto number = numericID(node->id)) nextID_ = std::max(nextID_, *number + 1);
    }
}

std::optional<std::string> FakeBrowser::canonical(const std::string& url) const {
    // With no canonical function, every URL counts as valid and is kept verbatim.
    if (!canonicalURL_) return url;
    return canonicalURL_(url);
}

// Gives every node below `id` in pre-order (document order), not counting `id` itself. The
// pointers into children vectors stay valid because nothing changes the map during the walk.
std::vector<std::string> FakeBrowser::descendants(const std::string& id) const {
    std::vector<std::string> result;
    std::vector<const std::string*> pending;
    const Node& start = nodes_.at(id);
    for (auto child = start.children.rbegin(); child != start.children.rend(); ++child) pending.push_back(&*child);
    while (!pending.empty()) {
        const std::string* current = pending.back();
        pending.pop_back();
        result.push_back(*current);
        const Node& node = nodes_.at(*current);
        for (auto child = node.children.rbegin(); child != node.children.rend(); ++child) pending.push_back(&*child);
    }
    return result;
}

// Walks up the parent chain from `id` until it meets `ancestor` or a root. `id` is taken by value
// because the loop reassigns it.
bool FakeBrowser::isAncestorOrSelf(const std::string& ancestor, std::string id) const {
    while (true) {
        if (id == ancestor) return true;
        const Node& node = nodes_.at(id);
        if (!node.parent) return false;
        id = *node.parent;
    }
}

std::string FakeBrowser::resolve(const ChromeNodeRef& ref, const std::map<std::string, std::string>& created) const {
    // A reference to a created node is looked up among those made by earlier requests or earlier
    // in this batch. An unknown one fails the batch.
    if (!ref.isCreated()) return ref.value;
    auto found = created.find(ref.value);
    if (found == created.end()) throw Failure{"Unknown client reference " + ref.value + "."};
    return found->second;
}

FakeBrowser::Node& FakeBrowser::editable(const std::string& id) {
    auto found = nodes_.find(id);
    if (found == nodes_.end()) throw Failure{"Can't find bookmark for id."};
    // A node without a parent is a root, so update, move and remove can never change a root.
    if (!found->second.parent) throw Failure{"Can't modify the root bookmark folders."};
    return found->second;
}

FakeBrowser::Node& FakeBrowser::folderAt(const std::string& id) {
    auto found = nodes_.find(id);
    if (found == nodes_.end()) throw Failure{"Can't find parent bookmark for id."};
    // A node that has a URL is a bookmark, so it can't hold children.
    if (found->second.url) throw Failure{"Parameter 'parentId' does not specify a folder."};
    return found->second;
}

std::string FakeBrowser::storedURL(const std::string& url) const {
    // Refusals match the URL as given, before its canonical form. An emptyURL refusal skips both
    // the canonical form and urlForm_.
    if (auto refusal = refused_.find(url); refusal != refused_.end()) {
        if (refusal->second == Refusal::failure) throw Failure{"Invalid URL."};
        return "";
    }
    std::optional<std::string> stored = canonical(url);
    if (!stored) throw Failure{"Invalid URL."};
    // The canonical form comes first and the stored form is applied to its output.
    return urlForm_ ? urlForm_(*stored) : *stored;
}

std::string FakeBrowser::storedTitle(const std::string& title) const {
    return titleForm_ ? titleForm_(title) : title;
}

// When `id` is not a child, this gives children.size(). Callers only pass ids that are known
// children.
std::size_t FakeBrowser::indexIn(const Node& parent, const std::string& id) const {
    return static_cast<std::size_t>(std::find(parent.children.begin(), parent.children.end(), id) -
                                    parent.children.begin());
}

ApplyResult FakeBrowser::apply(const std::vector<ChromeOperation>& operations,
                               const std::map<std::string, std::string>& refs) {
    ApplyResult result;
    // This copy grows with each create, so a later operation in the same batch can name a node
    // created earlier in it.
    std::map<std::string, std::string> known = refs;
    for (const ChromeOperation& operation : operations) {
        try {
            std::visit(
                [&](const auto& op) {
                    using Op = std::decay_t<decltype(op)>;
                    // Move takes no result, because it records nothing in it.
                    if constexpr (std::is_same_v<Op, ChromeOperation::Create>) run(op, known, result);
                    if constexpr (std::is_same_v<Op, ChromeOperation::Update>) run(op, result);
                    if constexpr (std::is_same_v<Op, ChromeOperation::Move>) run(op, known);
                    if constexpr (std::is_same_v<Op, ChromeOperation::Remove>) run(op, result);
                },
                operation.value);
        } catch (const Failure& failure) {
            result.failure = failure.message;
            return result;
        }
        // completed counts only the operations that finished. For three operations where the
        // second fails, it is 1, and the first one's change stays in the tree.
        ++result.completed;
    }
    return result;
}

ApplyResult FakeBrowser::apply(const std::vector<ChromeOperation>& operations,
                               const std::map<std::string, std::string>& refs, const std::string& requestID) {
    ApplyResult result = apply(operations, refs);
    // The result is kept even when it carries a failure.
    results_[requestID] = result;
    return result;
}

std::optional<ApplyResult> FakeBrowser::storedResult(const std::string& requestID) const {
    auto found = results_.find(requestID);
    if (found == results_.end()) return std::nullopt;
    return found->second;
}

void FakeBrowser::run(const ChromeOperation::Create& op, std::map<std::string, std::string>& created,
                      ApplyResult& result) {
    std::string parentID = resolve(op.parent, created);
    Node& parent = folderAt(parentID);
    if (op.index < 0 || static_cast<std::size_t>(op.index) > parent.children.size()) {
        throw Failure{"Index out of bounds."};
    }
    std::optional<std::string> url;
    // The URL is checked before the id and the date are drawn, so a failing create uses up
    // neither.
    if (op.url) url = storedURL(*op.url);
    std::string id = std::to_string(nextID_++);
    // Without a clock, dates count up from nextDate_ by one per created node.
    double date = clock_ ? clock_() : nextDate_++;
    // The index may equal the child count, which appends the node.
    parent.children.insert(parent.children.begin() + op.index, id);
    std::string title = storedTitle(op.title);
    nodes_[id] = {title, url, date, parentID, {}};
    created[op.ref] = id;
    result.created[op.ref] = id;
    result.written[id] = {title, url, date};
}

void FakeBrowser::run(const ChromeOperation::Update& op, ApplyResult& result) {
    Node& node = editable(op.id);
    // This check comes before the URL is stored, so a folder update that carries a URL fails even
    // when it also carries a title.
    if (op.url && !node.url) throw Failure{"Can't set URL of a bookmark folder."};
    std::optional<std::string> url;
    // The URL is stored, and may throw, before the title is written, so a failing update leaves
    // the node as it was.
    if (op.url) url = storedURL(*op.url);
    if (op.title) node.title = storedTitle(*op.title);
    if (url) node.url = url;
    result.written[op.id] = {node.title, node.url, node.dateAdded};
}

void FakeBrowser::run(const ChromeOperation::Move& op, const std::map<std::string, std::string>& created) {
    Node& node = editable(op.id);
    std::string parentID = resolve(op.parent, created);
    Node& parent = folderAt(parentID);
    // This stops a folder from being moved into itself or into a folder below it, which would cut
    // that subtree off from every root.
    if (isAncestorOrSelf(op.id, parentID)) throw Failure{"Can't move a folder into its own descendant."};
    if (op.index < 0 || static_cast<std::size_t>(op.index) > parent.children.size()) {
        throw Failure{"Index out of bounds."};
    }
    auto index = static_cast<std::size_t>(op.index);
    Node& oldParent = nodes_.at(*node.parent);
    std::size_t oldIndex = indexIn(oldParent, op.id);
    if (*node.parent == parentID) {
        // The index counts the node in its old place: just before or after itself is where it is.
        if (index == oldIndex || index == oldIndex + 1) return;
        // Worked example with children [a, b, c]: moving a to index 2 gives oldIndex 0, so index
        // drops to 1. Erasing a leaves [b, c], and inserting a at 1 gives [b, a, c].
        if (index > oldIndex) --index;
    }
    oldParent.children.erase(oldParent.children.begin() + static_cast<std::ptrdiff_t>(oldIndex));
    parent.children.insert(parent.children.begin() + static_cast<std::ptrdiff_t>(index), op.id);
    node.parent = parentID;
}

void FakeBrowser::run(const ChromeOperation::Remove& op, ApplyResult& result) {
    Node& node = editable(op.id);
    std::vector<std::string> below = descendants(op.id);
    if (op.isFolder) {
        std::unordered_set<std::string> expected(op.expected.begin(), op.expected.end());
        // Any node below the folder that is missing from the expect list, such as a bookmark added
        // since, keeps the folder. A folder with nothing below it is always removed.
        bool holdsNewContent =
            std::any_of(below.begin(), below.end(), [&](const std::string& id) { return expected.count(id) == 0; });
        if (holdsNewContent) {
            result.skipped.push_back(op.id);
            return;
        }
    } else if (!below.empty()) {
        throw Failure{"Can't remove non-empty folder (use recursive to force)."};
    }
    Node& parent = nodes_.at(*node.parent);
    parent.children.erase(parent.children.begin() + static_cast<std::ptrdiff_t>(indexIn(parent, op.id)));
    // The descendants' entries are erased along with the node, so contains() no longer finds any
    // of them.
    for (const std::string& id : below) nodes_.erase(id);
    nodes_.erase(op.id);
}

BookmarkNode FakeBrowser::build(const std::string& rootID) const {
    // A frame holds a node, the position of its next unvisited child, and the children built so
    // far.
    struct Frame {
        const std::string* id;
        std::size_t next;
        std::vector<BookmarkNode> children;
    };
    std::vector<Frame> stack;
    stack.push_back({&rootID, 0, {}});
    BookmarkNode result;
    while (!stack.empty()) {
        const Node& node = nodes_.at(*stack.back().id);
        // Children are built before their parent (post-order), and each finished node is moved
        // into its parent's frame. The last frame to pop is the root.
        if (stack.back().next < node.children.size()) {
            const std::string* child = &node.children[stack.back().next++];
            stack.push_back({child, 0, {}});
            continue;
        }
        BookmarkNode built(*stack.back().id, node.title, node.url, std::move(stack.back().children), node.dateAdded);
        stack.pop_back();
        if (stack.empty()) {
            result = std::move(built);
        } else {
            stack.back().children.push_back(std::move(built));
        }
    }
    return result;
}

ChromeBookmarks FakeBrowser::tree() const {
    ChromeBookmarks result;
    for (const RootInfo& root : roots_) result.roots.push_back({build(root.id), root.folderType, root.syncing});
    return result;
}

}  // namespace quendral::testing
