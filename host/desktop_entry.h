#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/user_paths.h"

namespace quendral::DesktopEntry {

// The file of a desktop-file id in the XDG application folders: first the
// data folder's applications, then those of each system data folder, in order.
std::optional<std::filesystem::path> find(std::string_view desktopFileID, const UserPaths& paths);

// The "Exec" value of the file's [Desktop Entry] group, as an argument list.
std::optional<std::vector<std::string>> command(const std::filesystem::path& file);

// Splits an "Exec" value (its string escapes already undone by the reader)
// by the desktop-entry quoting rules and drops the field codes, which name
// files or addresses to open: a launch without a document has none.
// Nothing for an empty command or an unclosed quote.
std::optional<std::vector<std::string>> parseExec(std::string_view exec);

}  // namespace quendral::DesktopEntry
