#include "core/cleanup/bookmark_cleanup.h"

#include <algorithm>
#include <unordered_map>

#include "core/cleanup/url_components.h"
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

// Walks `nodes` depth first with an explicit stack, since trees from outside
// can be deeper than the call stack.
void collect(const std::vector<BookmarkNode>& nodes, Place place, std::vector<std::string>& path,
             std::vector<CleanupItem>& items, const std::optional<std::string>& mobileFolderID) {
    struct Frame {
        const std::vector<BookmarkNode>* nodes;
        std::size_t next;
        Place place;
        bool addedTitle;
    };
    std::vector<Frame> stack{{&nodes, 0, place, false}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.nodes->size()) {
            if (frame.addedTitle) path.pop_back();
            stack.pop_back();
            continue;
        }
        const BookmarkNode& node = (*frame.nodes)[frame.next++];
        Place framePlace = frame.place;
        if (node.url) {
            items.emplace_back(node.id, node.title, *node.url, framePlace, path);
        } else if (framePlace == Place::other && path.empty() && mobileFolderID &&
                   text::canonicallyEqual(node.id, *mobileFolderID)) {
            // The mobile bookmarks sit in a folder of their own at the top of the
            // loose items; its title is the part's name, not a folder of the user's.
            stack.push_back({&node.children, 0, Place::mobile, false});
        } else {
            path.push_back(node.title);
            stack.push_back({&node.children, 0, framePlace, true});
        }
    }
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
    std::vector<std::string> path;
    collect(reference.favoritesBar.children, Place::bar, path, result, mobileFolderID);
    if (reference.bookmarksMenu) collect(reference.bookmarksMenu->children, Place::menu, path, result, mobileFolderID);
    collect(reference.rootItems, Place::other, path, result, mobileFolderID);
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
    for (const ChromeBookmarks::Root& root : tree.roots) {
        std::vector<const BookmarkNode*> stack{&root.folder};
        while (!stack.empty()) {
            const BookmarkNode* node = stack.back();
            stack.pop_back();
            if (node->url) {
                auto found = chosen.find(node->id);
                // The exact address the user saw: one edited since is left alone.
                if (found != chosen.end() && text::canonicallyEqual(found->second, *node->url)) {
                    result.push_back(ChromeOperation::remove(node->id, false, {}));
                }
            }
            for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) {
                stack.push_back(&*child);
            }
        }
    }
    return result;
}

}  // namespace BookmarkCleanup
}  // namespace quendral
