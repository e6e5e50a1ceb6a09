#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

#include <sys/un.h>

// Standard library and POSIX only: the host program builds this source itself.
namespace quendral::UnixSocketAddress {

// The longest socket path that fits, with its terminating zero, in the
// address's path field (107 bytes on Linux).
inline constexpr std::size_t maxPathBytes = sizeof(sockaddr_un::sun_path) - 1;

// A zero-filled Unix-domain address holding the path, or nothing when the
// path is longer than maxPathBytes. Pass sizeof(sockaddr_un) as its length.
std::optional<sockaddr_un> make(const std::filesystem::path& path);

}  // namespace quendral::UnixSocketAddress
