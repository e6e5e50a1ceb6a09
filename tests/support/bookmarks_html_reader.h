#pragma once

#include <stdexcept>
#include <string_view>
#include <vector>

#include "core/model/bookmarks_html.h"

namespace quendral::testing {

// Reads a Netscape bookmark file back into its top-level folders, the way a
// browser's import takes it: folders (<H3>) with their lists (<DL>), links
// (<A HREF>) with their titles, entities decoded, ADD_DATE (seconds) as
// milliseconds; ids are left empty. Links directly in the outer list form a
// last section without a title. Throws std::runtime_error on lists that do
// not close.
std::vector<BookmarksHTML::Section> readBookmarksHTML(std::string_view html);

}  // namespace quendral::testing
