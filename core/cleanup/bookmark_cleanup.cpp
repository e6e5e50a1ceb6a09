#include "core/cleanup/bookmark_cleanup.h"

#include <algorithm>
#include <unordered_map>

#include "core/cleanup/url_components.h"
#include "core/model/bookmark_walk.h"
#include "core/support/text_key.h"

namespace quendral {

bool operator==(const CleanupItem& a, const CleanupItem& b) {
    return a.place == b.place && text::canonicallyEqual(a.id, b.id) && text::canonicallyEqual(a.title, b.title) &&
           text::canonicallyEqual(a.url, b.url) &&
           std::equal(a.folders.begin(), a.folders.end(), b.folders.begin(), b.folders.end(),
                      [](const std::string& x, const std::string& y) { return text::canonicallyEqual(x, y); });
}

namespace BookmarkCleanup {
namespace {

using Place = CleanupItem::Place;

// The items under `nodes`, depth first. At the top of the loose items, the
// folder with the mobile folder's id holds the mobile items.
void collect(const std::vector<BookmarkNode>& nodes, Place place, std::vector<CleanupItem>& items,
             const std::optional<std::string>& mobileFolderID) {
    std::vector<std::pair<int, std::string>> path;  // enclosing folders' depths and titles
    bool inMobileFolder = false;
    BookmarkWalk::list(nodes, [&](const BookmarkNode& node, int depth) {
        while (!path.empty() && path.back().first >= depth) path.pop_back();
        if (depth == 1) inMobileFolder = false;
        Place nodePlace = inMobileFolder ? Place::mobile : place;
        if (node.url) {
            std::vector<std::string> folders;
            folders.reserve(path.size());
            for (const auto& folder : path) folders.push_back(folder.second);
            items.emplace_back(node.id, node.title, *node.url, nodePlace, std::move(folders));
            return false;  // a bookmark's children, if any, are not the user's items
        }
        if (place == Place::other && depth == 1 && mobileFolderID &&
            text::canonicallyEqual(node.id, *mobileFolderID)) {
            // Its title is the part's name, not a folder of the user's.
            inMobileFolder = true;
        } else {
            path.emplace_back(depth, node.title);
        }
        return true;
    });
}

std::string lowercasedOutsideEscapes(std::string text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            i += 2;
        } else if (text[i] >= 'A' && text[i] <= 'Z') {
            text[i] = static_cast<char>(text[i] - 'A' + 'a');
        }
    }
    return text;
}

}  // namespace

std::vector<CleanupItem> items(const SafariBookmarks& reference, const std::optional<std::string>& mobileFolderID) {
    std::vector<CleanupItem> result;
    collect(reference.favoritesBar.children, Place::bar, result, mobileFolderID);
    if (reference.bookmarksMenu) collect(reference.bookmarksMenu->children, Place::menu, result, mobileFolderID);
    collect(reference.rootItems, Place::other, result, mobileFolderID);
    return result;
}

std::vector<std::vector<CleanupItem>> duplicates(const SafariBookmarks& reference,
                                                 const std::optional<std::string>& mobileFolderID) {
    std::vector<std::vector<CleanupItem>> groups;
    std::unordered_map<std::string, std::size_t, CanonicalHash, CanonicalEqual> groupOfKey;
    for (CleanupItem& item : items(reference, mobileFolderID)) {
        std::optional<std::string> key = comparableURL(item.url);
        if (!key) continue;
        auto [found, added] = groupOfKey.try_emplace(std::move(*key), groups.size());
        if (added) groups.emplace_back();
        groups[found->second].push_back(std::move(item));
    }
    std::erase_if(groups, [](const std::vector<CleanupItem>& group) { return group.size() < 2; });
    return groups;
}

std::optional<std::string> comparableURL(std::string_view url) {
    std::string_view trimmed = text::trimmedWhitespace(url);
    if (trimmed.empty()) return std::nullopt;
    std::optional<UrlComponents> parts = UrlComponents::parse(trimmed);
    if (!parts || !parts->scheme) return std::string(trimmed);
    parts->scheme = lowercasedOutsideEscapes(*parts->scheme);
    if (parts->hasAuthority) {
        parts->host = lowercasedOutsideEscapes(parts->host);
        std::optional<int> port = parts->portNumber();
        if ((*parts->scheme == "http" && port == 80) || (*parts->scheme == "https" && port == 443)) {
            parts->port.reset();
        }
        if (parts->path == "/") parts->path.clear();
    }
    std::string key = parts->string();
    return key.empty() ? std::string(trimmed) : key;
}

std::vector<ChromeOperation> removals(const TextMap<std::string>& chosen, const ChromeBookmarks& tree) {
    std::vector<ChromeOperation> result;
    if (chosen.empty()) return result;
    std::vector<const BookmarkNode*> roots;
    for (const ChromeBookmarks::Root& root : tree.roots) roots.push_back(&root.folder);
    BookmarkWalk::trees(roots, [&](const BookmarkNode& node) {
        if (!node.url) return;
        auto found = chosen.find(node.id);
        // The exact address the user saw: one edited since is left alone.
        if (found != chosen.end() && text::canonicallyEqual(found->second, *node.url)) {
            result.push_back(ChromeOperation::remove(node.id, false, {}));
        }
    });
    return result;
}

}  // namespace BookmarkCleanup
}  // namespace quendral
