#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/bookmark_node.h"
#include "core/model/mac_identity.h"
#include "core/support/text_key.h"

namespace quendral {

// A folder "Quendral · {name} ({id})" directly inside a profile's watched root,
// saying which computer writes a profile whose bookmarks sync with an account.
struct WriterMarker {
    std::string nodeID;
    std::string macID;
    std::string name;
    std::optional<double> dateAdded;  // milliseconds since 1970

    friend bool operator==(const WriterMarker&, const WriterMarker&) = default;

    struct TitleParts {
        std::string name;
        std::string id;
        friend bool operator==(const TitleParts&, const TitleParts&) = default;
    };

    static std::string title(const MacIdentity& mac);
    // The name and id a marker title carries; nothing for any other title.
    static std::optional<TitleParts> parse(std::string_view title);
    // A folder without children whose title reads as a marker's: what a
    // marker is, and what stays out of a reference tree read from a profile.
    static bool isEmptyMarkerFolder(const BookmarkNode& node);
    // A folder whose title reads as a marker's, whatever it holds.
    static bool isMarkerFolder(const BookmarkNode& node);
    // The ids of the marker folders among the folder's direct children and of
    // everything they hold: what a push or a restore leaves where it is.
    static std::set<std::string, CanonicalLess> markerSubtreeIDs(const BookmarkNode& folder);
    // The marker folders among the folder's direct children, first writer first.
    static std::vector<WriterMarker> markers(const BookmarkNode& folder);
    // Earlier dates first, undated last; then numeric ids by value, else ids as text.
    static bool precedes(const WriterMarker& a, const WriterMarker& b);
};

}  // namespace quendral
