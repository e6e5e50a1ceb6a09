/*
 * Converts a Chrome-family bookmark tree to and from JSON and picks the root of a given folder
 * type. Folder types travel as fixed text tags. Each Root is one JSON object holding its folder's
 * keys plus optional "folderType" and "syncing". ChromeBookmarks wraps the roots in a "roots"
 * array. toJson builds an ordered value, while write streams the same data through the folder's
 * own writer.
 */
#include "core/model/chrome_bookmarks.h"

#include <utility>

#include "core/support/json_reader.h"
#include "core/support/json_writer.h"

namespace quendral {

namespace ChromeFolderTypes {

const char* rawValue(ChromeFolderType type) {
    switch (type) {
        case ChromeFolderType::bookmarksBar: return "bookmarks-bar";
        case ChromeFolderType::other: return "other";
        case ChromeFolderType::mobile: return "mobile";
    }
    // Reached only when the value is none of the three enumerators.
    return "";
}

// Inverse of rawValue, found by trying each case in turn; the match is exact and case-sensitive,
// so "Other" gives nothing.
std::optional<ChromeFolderType> fromRawValue(std::string_view text) {
    for (auto type : {ChromeFolderType::bookmarksBar, ChromeFolderType::other, ChromeFolderType::mobile}) {
        if (text == rawValue(type)) return type;
    }
    return std::nullopt;
}

ChromeFolderType fromJson(const json::Value& value) {
    // The string read here is mapped to a type; text with no mapping becomes an invalidValue error
    // that quotes it.
    auto type = fromRawValue(json::asString(value, "folder type"));
    if (!type) {
        throw json::JsonReadError(json::JsonReadError::Kind::invalidValue,
                                  "unknown folder type \"" + value.get<std::string>() + "\"");
    }
    return *type;
}

}  // namespace ChromeFolderTypes

ChromeBookmarks::Root ChromeBookmarks::Root::fromJson(const json::Value& value) {
    Root root;
    root.folder = BookmarkNode::fromJson(value);
    // Nothing is checked against the known types here, unlike ChromeFolderTypes::fromJson.
    root.folderType = json::optionalString(value, "folderType");
    root.syncing = json::optionalBool(value, "syncing");
    return root;
}

json::Ordered ChromeBookmarks::Root::toJson() const {
    json::Ordered object = folder.toJson();
    // The two extra keys go in only when set, so a root read without them writes back without
    // them.
    if (folderType) object["folderType"] = *folderType;
    if (syncing) object["syncing"] = *syncing;
    return object;
}

void ChromeBookmarks::Root::write(json::PrettyStream& out) const {
    folder.write(out, folderType, syncing);
}

const ChromeBookmarks::Root* ChromeBookmarks::root(ChromeFolderType type) const {
    const std::string_view wanted = ChromeFolderTypes::rawValue(type);
    const Root* first = nullptr;
    for (const Root& candidate : roots) {
        // An absent folderType compares unequal to any wanted text, so roots without one are never
        // chosen. Example: roots [other, not syncing; other, syncing] give the second; [other;
        // other] give the first.
        if (candidate.folderType != wanted) continue;
        if (candidate.syncing.value_or(false)) return &candidate;
        if (!first) first = &candidate;
    }
    return first;
}

ChromeBookmarks::Root* ChromeBookmarks::root(ChromeFolderType type) {
    // Reuses the const search; the cast only removes the const that as_const added, since this
    // overload runs on a non-const object.
    return const_cast<Root*>(std::as_const(*this).root(type));
}

ChromeBookmarks ChromeBookmarks::fromJson(const json::Value& value) {
    ChromeBookmarks bookmarks;
    // Roots keep the array's order, which decides which one root() treats as first.
    for (const json::Value& root : json::requiredArray(value, "roots")) {
        bookmarks.roots.push_back(Root::fromJson(root));
    }
    return bookmarks;
}

json::Ordered ChromeBookmarks::toJson() const {
    json::Ordered array = json::Ordered::array();
    for (const Root& root : roots) array.push_back(root.toJson());
    json::Ordered object = json::Ordered::object();
    object["roots"] = std::move(array);
    return object;
}

void ChromeBookmarks::write(json::PrettyStream& out) const {
    out.beginObject();
    out.key("roots");
    out.beginArray();
    // Each root writes its own object into the open array.
    for (const Root& root : roots) root.write(out);
    out.endArray();
    out.endObject();
}

}  // namespace quendral
