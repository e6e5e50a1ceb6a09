#pragma once

#include <type_traits>
#include <utility>
#include <vector>

#include "core/model/bookmark_node.h"

namespace quendral::BookmarkWalk {

// Visits every node of the trees under `tops` in pre-order: each node before
// its children, siblings in order, the tops at depth 1. It keeps its own
// stack, so trees as deep as a file or a browser sends are fine.
//
// `visit(node)` visits everything. `visit(node, depth)` returns whether to go
// on into the node's children, which it may still change (with a mutable
// `Node`) before they are entered.
template <typename Node, typename Visit>
void trees(const std::vector<Node*>& tops, Visit&& visit) {
    static_assert(std::is_same_v<std::remove_const_t<Node>, BookmarkNode>);
    std::vector<std::pair<Node*, int>> pending;
    pending.reserve(tops.size());
    for (auto top = tops.rbegin(); top != tops.rend(); ++top) pending.emplace_back(*top, 1);
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        bool descend = true;
        if constexpr (std::is_invocable_v<Visit&, Node&, int>) {
            descend = visit(*node, depth);
        } else {
            visit(*node);
        }
        if (!descend) continue;
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) {
            pending.emplace_back(&*child, depth + 1);
        }
    }
}

// The same for one tree.
template <typename Node, typename Visit>
void tree(Node& top, Visit&& visit) {
    trees(std::vector<Node*>{&top}, std::forward<Visit>(visit));
}

// The same for the trees under each node of a list (a folder's children, loose items).
template <typename Node, typename Visit>
void list(std::vector<Node>& nodes, Visit&& visit) {
    std::vector<Node*> tops;
    tops.reserve(nodes.size());
    for (Node& node : nodes) tops.push_back(&node);
    trees(tops, std::forward<Visit>(visit));
}

template <typename Node, typename Visit>
void list(const std::vector<Node>& nodes, Visit&& visit) {
    std::vector<const Node*> tops;
    tops.reserve(nodes.size());
    for (const Node& node : nodes) tops.push_back(&node);
    trees(tops, std::forward<Visit>(visit));
}

}  // namespace quendral::BookmarkWalk
