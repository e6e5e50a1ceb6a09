#pragma once

#include <filesystem>
#include <string>

#include "core/model/chrome_bookmarks.h"

namespace quendral::testing {

// Writes one profile into a browser's data folder as the browser keeps it:
// an entry with `displayName` in "Local State" (other profiles there stay),
// and `directory`/Bookmarks holding `tree`'s nodes with their ids and dates
// (microseconds since 1601, as text). The data folder is created.
void writeProfileFiles(const std::filesystem::path& dataFolder, const std::string& directory,
                       const std::string& displayName, const ChromeBookmarks& tree);

}  // namespace quendral::testing
