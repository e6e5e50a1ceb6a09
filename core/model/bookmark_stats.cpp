#include "core/model/bookmark_stats.h"

#include <algorithm>
#include <utility>

namespace quendral {

BookmarkStats BookmarkStats::fromContainers(const std::vector<const BookmarkNode*>& containers) {
    BookmarkStats stats;
    std::vector<std::pair<const BookmarkNode*, int>> pending;
    for (auto container = containers.rbegin(); container != containers.rend(); ++container) {
        for (auto child = (*container)->children.rbegin(); child != (*container)->children.rend(); ++child) {
            pending.emplace_back(&*child, 1);
        }
    }
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        stats.maxDepth = std::max(stats.maxDepth, depth);
        if (!node->isFolder()) {
            ++stats.bookmarks;
            continue;
        }
        ++stats.folders;
        for (const BookmarkNode& child : node->children) pending.emplace_back(&child, depth + 1);
    }
    return stats;
}

BookmarkStats BookmarkStats::fromContainers(const std::vector<BookmarkNode>& containers) {
    std::vector<const BookmarkNode*> pointers;
    pointers.reserve(containers.size());
    for (const BookmarkNode& container : containers) pointers.push_back(&container);
    return fromContainers(pointers);
}

}  // namespace quendral
