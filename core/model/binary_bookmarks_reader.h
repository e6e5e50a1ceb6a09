#pragma once

#include <optional>
#include <string_view>

#include "core/model/safari_bookmarks.h"

namespace quendral {

// Reads Safari's binary bookmarks file straight from its bytes into a
// SafariBookmarks, without the property-list library's tree in between: that
// tree holds several times the file's size, and building and freeing it costs
// more than the whole read here. It gives what SafariBookmarksReader::parse
// gives through the library; for anything the library might judge otherwise
// (an object kind bookmarks never use, a width or offset out of the common
// pattern, a cycle, deep nesting, a key given twice, a dictionary keyed by
// other than strings) and for every file that is not a bookmarks file of
// version 1, it gives nothing, and the caller reads the bytes the general
// way, which also gives the typed error.
struct BinaryBookmarksReader {
    static std::optional<SafariBookmarks> read(std::string_view bytes);
};

}  // namespace quendral
