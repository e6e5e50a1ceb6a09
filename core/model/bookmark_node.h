#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/support/json_fwd.h"

namespace quendral {

// One bookmark (url present) or folder (url absent). The common tree form of
// every browser's bookmarks.
struct BookmarkNode {
    std::string id;
    std::string title;
    std::optional<std::string> url;
    std::vector<BookmarkNode> children;
    std::optional<double> dateAdded;  // milliseconds since 1970, UTC

    BookmarkNode() = default;
    BookmarkNode(std::string id, std::string title, std::optional<std::string> url,
                 std::vector<BookmarkNode> children, std::optional<double> dateAdded);
    static BookmarkNode folder(std::string id, std::string title, std::vector<BookmarkNode> children = {});
    static BookmarkNode bookmark(std::string id, std::string title, std::string url);

    // Trees from outside can be deep: copying and destroying never recurse.
    BookmarkNode(const BookmarkNode& other);
    BookmarkNode(BookmarkNode&& other) noexcept = default;
    BookmarkNode& operator=(const BookmarkNode& other);
    BookmarkNode& operator=(BookmarkNode&& other) noexcept;
    ~BookmarkNode();

    bool isFolder() const { return !url.has_value(); }

    // Texts compare under canonical equivalence; dates as numbers.
    friend bool operator==(const BookmarkNode& a, const BookmarkNode& b);

    // Reading: "id" required, other keys optional, unknown keys ignored; throws
    // json::JsonReadError on a wrong type or a missing id.
    static BookmarkNode fromJson(const json::Value& value);
    // Writing: "id", "title", then "url" and "dateAdded" when present, then
    // "children" for a folder (always, also when empty).
    json::Ordered toJson() const;
    // The node's keys into an object that may carry more keys (a root).
    void writeJson(json::Ordered& object) const;
    // The same object with its keys sorted, straight into the stream; a
    // root's "folderType" and "syncing", when given, go in among them.
    void write(json::PrettyStream& out, const std::optional<std::string>& folderType = std::nullopt,
               std::optional<bool> syncing = std::nullopt) const;
};

}  // namespace quendral
