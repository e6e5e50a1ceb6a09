#include "core/running/tree_index.h"

#include <utility>

#include "core/model/bookmark_walk.h"

namespace quendral {

TreeIndex::TreeIndex(const ChromeBookmarks& tree) {
    // The nodes are gathered first: a table sized once is never rebuilt.
    std::vector<const BookmarkNode*> tops;
    for (const ChromeBookmarks::Root& root : tree.roots) tops.push_back(&root.folder);
    std::vector<const BookmarkNode*> order;
    BookmarkWalk::trees(tops, [&](const BookmarkNode& node) { order.push_back(&node); });
    nodes.reserve(order.size());
    for (const BookmarkNode* node : order) {
        Node entry{node->title, node->url, {}, node->dateAdded};
        entry.children.reserve(node->children.size());
        for (const BookmarkNode& child : node->children) entry.children.push_back(child.id);
        nodes.insert_or_assign(node->id, std::move(entry));
    }
}

const TreeIndex::Node* TreeIndex::find(const std::string& id) const {
    auto found = nodes.find(id);
    return found == nodes.end() ? nullptr : &found->second;
}

std::vector<std::string> TreeIndex::subtreeIDs(const std::string& id) const {
    std::vector<std::string> result;
    std::vector<const std::string*> pending{&id};
    // A tree with repeated ids can make the index name one node from several
    // places (never a cycle: the node read last wins); a walk longer than the
    // index is such a tree, and stops there instead of growing without end.
    while (!pending.empty() && result.size() <= nodes.size()) {
        const std::string* current = pending.back();
        pending.pop_back();
        result.push_back(*current);
        const Node* node = find(*current);
        if (!node) continue;
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) pending.push_back(&*child);
    }
    return result;
}

BookmarkNode removingDescendants(const BookmarkNode& node, const std::set<std::string, CanonicalLess>& ids) {
    BookmarkNode result(node.id, node.title, node.url, {}, node.dateAdded);
    struct Frame {
        const BookmarkNode* source;
        BookmarkNode* copy;
    };
    std::vector<Frame> pending{{&node, &result}};
    while (!pending.empty()) {
        Frame frame = pending.back();
        pending.pop_back();
        for (const BookmarkNode& child : frame.source->children) {
            if (ids.count(child.id) > 0) continue;
            frame.copy->children.emplace_back(child.id, child.title, child.url, std::vector<BookmarkNode>{},
                                              child.dateAdded);
        }
        // Children are placed before descending, so the pointers stay valid.
        std::size_t kept = 0;
        for (const BookmarkNode& child : frame.source->children) {
            if (ids.count(child.id) > 0) continue;
            pending.push_back({&child, &frame.copy->children[kept++]});
        }
    }
    return result;
}

}  // namespace quendral
