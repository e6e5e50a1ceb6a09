#pragma once

// The balanced trees the benchmarks share.

#include <string>
#include <vector>

#include "core/model/chrome_bookmarks.h"
#include "core/model/safari_bookmarks.h"

namespace quendral::bench {

// A fresh profile: "1" the bookmarks bar, "2" Other bookmarks, "3" Mobile.
inline ChromeBookmarks emptyProfile() {
    ChromeBookmarks chrome;
    chrome.roots.push_back({BookmarkNode::folder("1", "Bookmarks bar"), "bookmarks-bar", false});
    chrome.roots.push_back({BookmarkNode::folder("2", "Other bookmarks"), "other", false});
    chrome.roots.push_back({BookmarkNode::folder("3", "Mobile bookmarks"), "mobile", false});
    return chrome;
}

// A balanced reference of about `count` items: folders of 30 bookmarks and
// up to 8 subfolders, filled level by level, half under the bar, half loose.
inline SafariBookmarks balancedReference(int count) {
    SafariBookmarks reference(BookmarkNode::folder("bar", "Favourites"));
    std::vector<std::vector<BookmarkNode>*> level{&reference.favoritesBar.children, &reference.rootItems};
    int made = 0;
    while (made < count) {
        std::vector<std::vector<BookmarkNode>*> next;
        for (std::vector<BookmarkNode>* folder : level) {
            for (int i = 0; i < 30 && made < count; ++i, ++made) {
                std::string n = std::to_string(made);
                folder->push_back(BookmarkNode::bookmark("r" + n, "Bookmark " + n, "https://site" + n + ".example/page"));
            }
            for (int i = 0; i < 8 && made < count; ++i, ++made) {
                std::string n = std::to_string(made);
                folder->push_back(BookmarkNode::folder("r" + n, "Folder " + n));
            }
        }
        // Pointers into a level are taken once the level is complete.
        for (std::vector<BookmarkNode>* folder : level) {
            for (BookmarkNode& node : *folder) {
                if (node.isFolder() && node.children.empty()) next.push_back(&node.children);
            }
        }
        if (next.empty()) break;
        level = std::move(next);
    }
    return reference;
}

}  // namespace quendral::bench
