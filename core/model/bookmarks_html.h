#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/model/bookmark_node.h"
#include "core/model/chrome_bookmarks.h"
#include "core/model/safari_bookmarks.h"

// A bookmark tree as a Netscape bookmark file, the HTML form every browser's
// bookmark import takes in. Pure text building: reads and writes no file.
namespace quendral::BookmarksHTML {

// One top-level folder of the file.
struct Section {
    std::string title;
    std::vector<BookmarkNode> items;
    bool toolbar = false;  // the browser's toolbar folder

    friend bool operator==(const Section&, const Section&) = default;
};

// UTF-8 text, lines ended by a line feed.
std::string document(const std::vector<Section>& sections);
// Roots with children, bookmarks bar first, then other, mobile and any other kind.
std::string document(const ChromeBookmarks& chrome);
// The favourites bar always; the menu and the loose items when there are any.
std::string document(const SafariBookmarks& safari, std::string_view favoritesTitle, std::string_view menuTitle);

// "&", "<" and ">" as entities, line breaks as spaces; nothing else changes.
std::string escape(std::string_view text);

}  // namespace quendral::BookmarksHTML
