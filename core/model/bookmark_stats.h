#pragma once

#include <vector>

#include "core/model/bookmark_node.h"

namespace quendral {

// Counts below a list of containers (the containers themselves not counted)
// and the greatest depth reached, the containers' children being at depth 1.
struct BookmarkStats {
    int bookmarks = 0;
    int folders = 0;
    int maxDepth = 0;

    static BookmarkStats fromContainers(const std::vector<const BookmarkNode*>& containers);
    static BookmarkStats fromContainers(const std::vector<BookmarkNode>& containers);

    friend bool operator==(const BookmarkStats&, const BookmarkStats&) = default;
};

}  // namespace quendral
