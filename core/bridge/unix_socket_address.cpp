/*
 * Builds a Unix-domain socket address from a path, refusing any path too long to keep its
 * terminating zero.
 */
#include "core/bridge/unix_socket_address.h"

#include <cstring>
#include <sys/socket.h>

namespace quendral::UnixSocketAddress {

std::optional<sockaddr_un> make(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    if (bytes.size() > maxPathBytes) return std::nullopt;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zero-filled address supplies the terminator right after the copied bytes.
    std::memcpy(address.sun_path, bytes.data(), bytes.size());
    return address;
}

}  // namespace quendral::UnixSocketAddress
