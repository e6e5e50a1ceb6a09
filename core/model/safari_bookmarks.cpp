/*
 * Builds and reshapes the three-part reference tree: a favorites bar, an optional menu and loose
 * top-level items. fromReference assembles the tree from a browser profile's roots. It merges the
 * roots of one kind, account-synced ones first, and drops every date; mobileFolderID and mobileIDs
 * report the ids that the mobile merge involves. keepingBookmarks filters by URL but never removes
 * a folder, and it counts what it leaves out. toJson writes the three keys in insertion order, and
 * write emits them in sorted order.
 */
#include "core/model/safari_bookmarks.h"

#include "core/model/bookmark_walk.h"
#include "core/model/writer_marker.h"
#include "core/support/json_reader.h"
#include "core/support/json_writer.h"

namespace quendral {
namespace {

// Keeps the bookmarks `keep` accepts below `folder`, in place; returns how
// many were left out.
int keepBelow(BookmarkNode& folder, const std::function<bool(const std::string&)>& keep) {
    // At each folder the callback erases the folder's refused bookmark children, adding 1 to
    // `removed` for each one, and returns true; at a bookmark it returns false.
    int removed = 0;
    BookmarkWalk::tree(folder, [&](BookmarkNode& node, int) {
        if (node.url) return false;
        std::erase_if(node.children, [&](const BookmarkNode& child) {
            if (!child.url || keep(*child.url)) return false;
            ++removed;
            return true;
        });
        return true;
    });
    return removed;
}

// Keeps one node: nothing when it is a refused bookmark.
std::optional<BookmarkNode> keptNode(const BookmarkNode& node,
                                     const std::function<bool(const std::string&)>& keep, int& removed) {
    // A top-level bookmark is kept whole or dropped. A folder is copied and then pruned, so the
    // source tree is never changed.
    if (node.url) {
        if (keep(*node.url)) return node;
        ++removed;
        return std::nullopt;
    }
    BookmarkNode copy = node;
    removed += keepBelow(copy, keep);
    return copy;
}

void dropDates(BookmarkNode& top) {
    // Clears dateAdded on the top node and on every node below it.
    BookmarkWalk::tree(top, [](BookmarkNode& node) { node.dateAdded.reset(); });
}

// The roots of one kind, account-synced ones first, each group in root order.
std::vector<const ChromeBookmarks::Root*> rootsOfKind(const ChromeBookmarks& profile, ChromeFolderType type) {
    std::string_view raw = ChromeFolderTypes::rawValue(type);
    std::vector<const ChromeBookmarks::Root*> syncing, others;
    // Only syncing == true counts as account-synced; false or unset goes with the others. For
    // example, bar A (unset), bar B (true) and other C give [B, A] for the bar kind.
    for (const auto& root : profile.roots) {
        if (root.folderType != raw) continue;
        (root.syncing == true ? syncing : others).push_back(&root);
    }
    syncing.insert(syncing.end(), others.begin(), others.end());
    return syncing;
}

// A folder with the first root's id and title holding every root's children.
BookmarkNode combined(const std::vector<const ChromeBookmarks::Root*>& roots) {
    // `roots` must not be empty, and every caller checks this first. The first root lends its id
    // and title, and that root is account-synced whenever any is. The children are concatenated in
    // root order.
    BookmarkNode folder = BookmarkNode::folder(roots.front()->folder.id, roots.front()->folder.title);
    for (const auto* root : roots) {
        folder.children.insert(folder.children.end(), root->folder.children.begin(), root->folder.children.end());
    }
    return folder;
}

}  // namespace

SafariBookmarks::SafariBookmarks(BookmarkNode favoritesBar, std::optional<BookmarkNode> bookmarksMenu,
                                 std::vector<BookmarkNode> rootItems)
    : favoritesBar(std::move(favoritesBar)),
      bookmarksMenu(std::move(bookmarksMenu)),
      rootItems(std::move(rootItems)) {}

BookmarkStats SafariBookmarks::stats() const {
    // The loose items sit in a container made on the spot, as the bar's items do.
    BookmarkNode loose = BookmarkNode::folder("root", "", rootItems);
    std::vector<const BookmarkNode*> containers{&favoritesBar};
    if (bookmarksMenu) containers.push_back(&*bookmarksMenu);
    containers.push_back(&loose);
    return BookmarkStats::fromContainers(containers);
}

std::vector<std::string> SafariBookmarks::bookmarkURLs() const {
    std::vector<std::string_view> views = bookmarkURLViews();
    return std::vector<std::string>(views.begin(), views.end());
}

std::vector<std::string_view> SafariBookmarks::bookmarkURLViews() const {
    std::vector<const BookmarkNode*> tops{&favoritesBar};
    if (bookmarksMenu) tops.push_back(&*bookmarksMenu);
    for (const BookmarkNode& item : rootItems) tops.push_back(&item);
    std::vector<std::string_view> urls;
    // The callback records the URL at each bookmark and returns true only for folders.
    BookmarkWalk::trees(tops, [&](const BookmarkNode& node, int) {
        if (node.url) urls.push_back(*node.url);
        return !node.url;
    });
    return urls;
}

SafariBookmarks::Kept SafariBookmarks::keepingBookmarks(
    const std::function<bool(const std::string& url)>& keep) const {
    Kept result;
    int& removed = result.removed;
    // The bar always stays in the result: if keptNode refuses it, value_or puts the original back.
    result.bookmarks.favoritesBar = keptNode(favoritesBar, keep, removed).value_or(favoritesBar);
    // A refused menu becomes nothing; a kept menu is pruned below.
    if (bookmarksMenu) result.bookmarks.bookmarksMenu = keptNode(*bookmarksMenu, keep, removed);
    for (const BookmarkNode& item : rootItems) {
        if (auto kept = keptNode(item, keep, removed)) result.bookmarks.rootItems.push_back(std::move(*kept));
    }
    return result;
}

std::optional<SafariBookmarks> SafariBookmarks::fromReference(const ChromeBookmarks& profile) {
    auto bars = rootsOfKind(profile, ChromeFolderType::bookmarksBar);
    auto others = rootsOfKind(profile, ChromeFolderType::other);
    // For example, a profile with a bookmarks-bar root but no "other" root gives nothing, even
    // when it has mobile roots.
    if (bars.empty() || others.empty()) return std::nullopt;

    SafariBookmarks reference(combined(bars));
    for (const auto* root : others) {
        for (const BookmarkNode& child : root->folder.children) {
            // Only the children of the "other" roots are taken, never the roots themselves, and
            // empty marker folders among them are skipped.
            if (!WriterMarker::isEmptyMarkerFolder(child)) reference.rootItems.push_back(child);
        }
    }
    auto mobiles = rootsOfKind(profile, ChromeFolderType::mobile);
    if (!mobiles.empty()) {
        BookmarkNode mobile = combined(mobiles);
        // The merged mobile folder goes last among the loose items, and only when at least one
        // mobile root has children.
        if (!mobile.children.empty()) reference.rootItems.push_back(std::move(mobile));
    }
    // Dates are cleared from the bar and from every loose item, the mobile folder included.
    dropDates(reference.favoritesBar);
    for (BookmarkNode& item : reference.rootItems) dropDates(item);
    return reference;
}

std::optional<std::string> SafariBookmarks::mobileFolderID(const ChromeBookmarks& profile) {
    auto mobiles = rootsOfKind(profile, ChromeFolderType::mobile);
    for (const auto* root : mobiles) {
        // Returns the first mobile root's id, which is the id combined gives, even when that root
        // is empty and a later root holds the children. This matches fromReference, which adds the
        // folder only when the merge has children.
        if (!root->folder.children.empty()) return mobiles.front()->folder.id;
    }
    return std::nullopt;
}

std::set<std::string, CanonicalLess> SafariBookmarks::mobileIDs(const ChromeBookmarks& profile) {
    std::set<std::string, CanonicalLess> ids;
    std::vector<const BookmarkNode*> mobiles;
    for (const auto& root : profile.roots) {
        if (root.folderType == ChromeFolderTypes::rawValue(ChromeFolderType::mobile)) mobiles.push_back(&root.folder);
    }
    // The walk covers each mobile root folder and everything below it, so the roots' own ids are
    // in the set as well.
    BookmarkWalk::trees(mobiles, [&](const BookmarkNode& node) { ids.insert(node.id); });
    return ids;
}

SafariBookmarks SafariBookmarks::fromJson(const json::Value& value) {
    json::expectObject(value, "reference tree");
    // favoritesBar and rootItems must be present; bookmarksMenu is read only when it is present as
    // an object.
    SafariBookmarks tree(BookmarkNode::fromJson(json::requiredObject(value, "favoritesBar")));
    if (const json::Value* menu = json::optionalObject(value, "bookmarksMenu")) {
        tree.bookmarksMenu = BookmarkNode::fromJson(*menu);
    }
    for (const json::Value& item : json::requiredArray(value, "rootItems")) {
        tree.rootItems.push_back(BookmarkNode::fromJson(item));
    }
    return tree;
}

json::Ordered SafariBookmarks::toJson() const {
    json::Ordered object = json::Ordered::object();
    object["favoritesBar"] = favoritesBar.toJson();
    if (bookmarksMenu) object["bookmarksMenu"] = bookmarksMenu->toJson();
    json::Ordered items = json::Ordered::array();
    for (const BookmarkNode& item : rootItems) items.push_back(item.toJson());
    object["rootItems"] = std::move(items);
    return object;
}

void SafariBookmarks::write(json::PrettyStream& out) const {
    out.beginObject();
    // The keys are written by hand in sorted order, menu before bar before items, so any new key
    // must go where it sorts.
    if (bookmarksMenu) {
        out.key("bookmarksMenu");
        bookmarksMenu->write(out);
    }
    out.key("favoritesBar");
    favoritesBar.write(out);
    out.key("rootItems");
    out.beginArray();
    for (const BookmarkNode& item : rootItems) item.write(out);
    out.endArray();
    out.endObject();
}

}  // namespace quendral
