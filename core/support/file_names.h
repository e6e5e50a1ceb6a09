#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace quendral::files {

// Whether a name read from outside may become one path component: not empty,
// not "." or "..", no "/" and no NUL. Anything else could lead out of the
// folder it is joined to.
bool isPlainName(std::string_view name);

// The program file that a /proc/PID/exe link (or /proc/self/exe) names.
// Once the file was replaced while it ran (an update), the kernel adds
// " (deleted)", which is left out: the name still tells the folder. Nothing
// when the link cannot be read.
std::optional<std::filesystem::path> readExecutableLink(const std::filesystem::path& link);

}  // namespace quendral::files
