#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/bookmark_node.h"
#include "core/model/bookmarks_html.h"

namespace quendral::testing {

// What a Chrome-family importer takes from a bookmark file, by its line
// rules: one element per line, upper-case tags, quoted upper-case
// attributes, ADD_DATE in seconds within 0..2^32.
struct ImportedBookmark {
    std::string title;
    std::optional<std::string> url;
    std::optional<std::int64_t> addDate;
    bool toolbar = false;
    std::vector<ImportedBookmark> children;

    friend bool operator==(const ImportedBookmark&, const ImportedBookmark&) = default;
};

void PrintTo(const ImportedBookmark& node, std::ostream* out);

// The file's top-level folders as the importer reads them; a line that
// breaks its rules is a test failure.
std::vector<ImportedBookmark> importBookmarksHTML(std::string_view html);

// What the importer should get back from an exported node: line breaks in
// texts became spaces, dates whole seconds, a bookmark's children are gone.
ImportedBookmark expectedImport(const BookmarkNode& node);
// The same for exported sections, each a top-level folder.
std::vector<ImportedBookmark> expectedImport(const std::vector<BookmarksHTML::Section>& sections);

}  // namespace quendral::testing
