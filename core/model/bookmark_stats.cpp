/*
 * Counts the bookmarks and folders below a list of containers and the deepest level reached,
 * starting the walk at the containers' children at depth 1.
 */
#include "core/model/bookmark_stats.h"

#include <algorithm>
#include <utility>

#include "core/model/bookmark_walk.h"

namespace quendral {

BookmarkStats BookmarkStats::fromContainers(const std::vector<const BookmarkNode*>& containers) {
    // The containers themselves are neither counted nor given a depth.
    std::vector<const BookmarkNode*> items;
    for (const BookmarkNode* container : containers) {
        for (const BookmarkNode& child : container->children) items.push_back(&child);
    }
    BookmarkStats stats;
    // Returning isFolder stops the walk at a bookmark. Example: one container holding a folder
    // with one bookmark gives folders 1, bookmarks 1, maxDepth 2; no containers, or only empty
    // ones, give all zeros.
    BookmarkWalk::trees(items, [&](const BookmarkNode& node, int depth) {
        stats.maxDepth = std::max(stats.maxDepth, depth);
        ++(node.isFolder() ? stats.folders : stats.bookmarks);
        return node.isFolder();
    });
    return stats;
}

BookmarkStats BookmarkStats::fromContainers(const std::vector<BookmarkNode>& containers) {
    std::vector<const BookmarkNode*> pointers;
    pointers.reserve(containers.size());
    for (const BookmarkNode& container : containers) pointers.push_back(&container);
    return fromContainers(pointers);
}

}  // namespace quendral
