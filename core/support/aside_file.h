#pragma once

#include <filesystem>
#include <system_error>

#include "core/support/dates.h"

namespace quendral::files {

// Where a stored file that cannot be read is kept instead of being replaced:
// its name plus ".unreadable-" and the backup stamp of `date`.
std::filesystem::path asidePath(const std::filesystem::path& file, Date date);

// Moves `file` to asidePath(file, date), so that what it held can still be
// recovered by hand. Gives the rename's error; the file is then untouched.
std::error_code setAside(const std::filesystem::path& file, Date date);

// Keeps what the regular file `file` holds at asidePath(file, date) and leaves
// `file` in place, so that a new file can take its place in one rename and
// the path is never without one: a hard link, or a synced copy where the
// file system has none. Never replaces what is there already; gives the error.
std::error_code keepAside(const std::filesystem::path& file, Date date);

}  // namespace quendral::files
