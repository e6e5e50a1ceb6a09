#pragma once

#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/model/bookmark_node.h"
#include "core/model/chrome_bookmarks.h"
#include "core/support/text_key.h"

namespace quendral {

// A browser tree by node id: what a run, a push or a restore looks up while it
// decides and after it wrote.
struct TreeIndex {
    struct Node {
        std::string title;
        std::optional<std::string> url;
        std::vector<std::string> children;  // in the browser's order
        std::optional<double> dateAdded;    // milliseconds since 1970

        // A date recorded for this node elsewhere (a link's, a backup
        // item's) still names it unless both are known and differ; NaN never agrees.
        bool dateAgrees(const std::optional<double>& recorded) const {
            return !recorded || !dateAdded || *recorded == *dateAdded;
        }

        friend bool operator==(const Node&, const Node&) = default;
    };

    std::unordered_map<std::string, Node, CanonicalHash, CanonicalEqual> nodes;

    TreeIndex() = default;
    // Every root and every node below it; a repeated id keeps the node read last.
    explicit TreeIndex(const ChromeBookmarks& tree);

    const Node* find(const std::string& id) const;
    bool contains(const std::string& id) const { return nodes.count(id) > 0; }

    // The id, then the subtree ids of each child in order; an id the index
    // lacks gives only itself.
    std::vector<std::string> subtreeIDs(const std::string& id) const;
};

// A copy of `node` without the children (and their subtrees) whose id is in
// `ids`, at every depth; the node's own id is not tested.
BookmarkNode removingDescendants(const BookmarkNode& node, const std::set<std::string, CanonicalLess>& ids);

}  // namespace quendral
