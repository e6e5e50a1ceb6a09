/*
 * Writes a browser profile as the browser keeps it on disk. "Local State" is read, given this
 * profile's entry and written back. A Bookmarks JSON file is built from the tree's roots: fileNode
 * converts each node recursively, and rootKey names each root by its folder type.
 */
#include "tests/support/browser_profile_files.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/support/atomic_file.h"

namespace quendral::testing {

namespace {

using nlohmann::json;

// The gap between the 1601 and 1970 epochs, in microseconds.
constexpr std::int64_t microsecondsFrom1601To1970 = 11644473600000000;

// The browser's form of one node; small test trees only, so recursion is fine.
json fileNode(const BookmarkNode& node) {
    json object = {{"id", node.id}, {"name", node.title}};
    if (node.dateAdded) {
        // Milliseconds are truncated and then shifted: 1700000000000.7 gives 1700000000000000 +
        // 11644473600000000 = 13344473600000000, stored as a string.
        auto milliseconds = static_cast<std::int64_t>(std::trunc(*node.dateAdded));
        object["date_added"] = std::to_string(milliseconds * 1000 + microsecondsFrom1601To1970);
    }
    if (node.url) {
        object["type"] = "url";
        object["url"] = *node.url;
    } else {
        object["type"] = "folder";
        json children = json::array();
        for (const BookmarkNode& child : node.children) children.push_back(fileNode(child));
        object["children"] = std::move(children);
    }
    return object;
}

std::string rootKey(const ChromeBookmarks::Root& root, std::size_t index) {
    if (root.folderType == "bookmarks-bar") return "bookmark_bar";
    if (root.folderType == "other") return "other";
    if (root.folderType == "mobile") return "synced";
    // A root of any other type is keyed by its position, such as "root3".
    return "root" + std::to_string(index);
}

}  // namespace

void writeProfileFiles(const std::filesystem::path& dataFolder, const std::string& directory,
                       const std::string& displayName, const ChromeBookmarks& tree) {
    std::filesystem::path localStateFile = dataFolder / "Local State";
    json localState = json::object();
    // The existing file is parsed so that other profiles' entries survive; nlohmann throws if it
    // is not valid JSON.
    if (std::filesystem::exists(localStateFile)) localState = json::parse(files::readFile(localStateFile));
    localState["profile"]["info_cache"][directory] = {{"name", displayName}, {"is_using_default_name", false}};
    files::writeAtomically(localStateFile, localState.dump());

    json roots = json::object();
    for (std::size_t i = 0; i < tree.roots.size(); ++i) {
        roots[rootKey(tree.roots[i], i)] = fileNode(tree.roots[i].folder);
    }
    files::writeAtomically(dataFolder / directory / "Bookmarks",
                           json{{"checksum", "0"}, {"roots", roots}, {"version", 1}}.dump());
}

}  // namespace quendral::testing
