#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/bookmark_node.h"
#include "core/model/bookmark_stats.h"
#include "core/model/chrome_bookmarks.h"
#include "core/support/text_key.h"

namespace quendral {

// A reference tree in three parts: Safari's own, or a browser profile's made
// into this shape (fromReference), which is what the planner consumes.
struct SafariBookmarks {
    BookmarkNode favoritesBar;
    std::optional<BookmarkNode> bookmarksMenu;
    std::vector<BookmarkNode> rootItems;  // loose top-level items, in file order

    SafariBookmarks() = default;
    explicit SafariBookmarks(BookmarkNode favoritesBar, std::optional<BookmarkNode> bookmarksMenu = std::nullopt,
                             std::vector<BookmarkNode> rootItems = {});

    friend bool operator==(const SafariBookmarks&, const SafariBookmarks&) = default;

    // Counts below the bar, the menu and the loose items (loose items at depth 1).
    BookmarkStats stats() const;
    // Every bookmark's URL, depth first: bar, menu, loose items; duplicates stay.
    std::vector<std::string> bookmarkURLs() const;
    // The same, viewed in this tree: for a walk over every URL that keeps none.
    std::vector<std::string_view> bookmarkURLViews() const;

    struct Kept;
    // Leaves out the bookmarks whose URL `keep` refuses; folders always stay.
    Kept keepingBookmarks(const std::function<bool(const std::string& url)>& keep) const;

    // The reference tree of a browser profile: the bookmarks-bar roots as the
    // bar, the "other" roots' items (empty marker folders left out) plus one
    // folder for the mobile roots as the loose items, no dates anywhere.
    // Nothing when the profile has no bookmarks-bar or no "other" root.
    static std::optional<SafariBookmarks> fromReference(const ChromeBookmarks& profile);
    // The id fromReference gives the mobile folder; nothing when it makes none.
    static std::optional<std::string> mobileFolderID(const ChromeBookmarks& profile);
    // The ids of the mobile roots and of every node below them.
    static std::set<std::string, CanonicalLess> mobileIDs(const ChromeBookmarks& profile);

    // "favoritesBar" and "rootItems" required, "bookmarksMenu" optional.
    static SafariBookmarks fromJson(const json::Value& value);
    json::Ordered toJson() const;
    // The same object with its keys sorted, straight into the stream.
    void write(json::PrettyStream& out) const;
};

struct SafariBookmarks::Kept {
    SafariBookmarks bookmarks;
    int removed = 0;  // bookmarks left out; folders never count
};

}  // namespace quendral
