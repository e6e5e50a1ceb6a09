#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/model/bookmark_node.h"

namespace quendral {

enum class ChromeFolderType { bookmarksBar, other, mobile };

namespace ChromeFolderTypes {
const char* rawValue(ChromeFolderType type);  // "bookmarks-bar", "other", "mobile"
std::optional<ChromeFolderType> fromRawValue(std::string_view text);
// Reading a folder type on its own: any other text fails.
ChromeFolderType fromJson(const json::Value& value);
}  // namespace ChromeFolderTypes

// A Chrome-family profile's tree: its roots in the order the browser reports them.
struct ChromeBookmarks {
    struct Root {
        BookmarkNode folder;
        std::optional<std::string> folderType;  // the browser's text, kept even when unfamiliar
        std::optional<bool> syncing;

        friend bool operator==(const Root&, const Root&) = default;

        // The folder's keys and "folderType"/"syncing" side by side in one object.
        static Root fromJson(const json::Value& value);
        json::Ordered toJson() const;
        // The same object with its keys sorted, straight into the stream.
        void write(json::PrettyStream& out) const;
    };

    std::vector<Root> roots;

    // The root of that type to work on: the first syncing one, else the first one.
    const Root* root(ChromeFolderType type) const;
    Root* root(ChromeFolderType type);

    friend bool operator==(const ChromeBookmarks&, const ChromeBookmarks&) = default;

    static ChromeBookmarks fromJson(const json::Value& value);  // "roots" required
    json::Ordered toJson() const;
    // The same object with its keys sorted, straight into the stream.
    void write(json::PrettyStream& out) const;
};

}  // namespace quendral

template <>
struct std::hash<quendral::ChromeFolderType> {
    std::size_t operator()(quendral::ChromeFolderType type) const noexcept {
        return std::hash<std::string_view>{}(quendral::ChromeFolderTypes::rawValue(type));
    }
};
