/*
 * Looks up a host name with getaddrinfo for stream sockets, in only the address families this
 * machine has configured, and turns the answer into a NameResolution: notFound, unavailable, or
 * the distinct IPv4 and IPv6 addresses as text in the resolver's order.
 */
#include "core/cleanup/name_resolution.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>

namespace quendral {

NameResolution NameResolution::system(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* list = nullptr;
    int result = getaddrinfo(host.c_str(), nullptr, &hints, &list);
    // Owns the list so that it is freed on every return below; a null list is never handed to
    // freeaddrinfo.
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(list, freeaddrinfo);
    // Only a definite "no such name" makes a site missing; a failing or
    // unreachable name server says nothing about the site.
    if (result == EAI_NONAME
#ifdef EAI_NODATA
        || result == EAI_NODATA
#endif
    ) {
        return notFound();
    }
    if (result != 0) return unavailable();
    std::vector<std::string> addresses;
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        // Sized for the longest IPv6 text, so either family fits.
        char text[INET6_ADDRSTRLEN] = {};
        const void* address = nullptr;
        if (entry->ai_family == AF_INET) {
            address = &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
        } else if (entry->ai_family == AF_INET6) {
            address = &reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr;
        }
        // An entry of another family, or one that fails to convert, is skipped rather than failing
        // the lookup.
        if (address == nullptr || inet_ntop(entry->ai_family, address, text, sizeof text) == nullptr) continue;
        // A repeated address keeps only its first position, so the preference order holds.
        if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) addresses.emplace_back(text);
    }
    // A successful lookup with no IPv4 or IPv6 entry left is treated as a missing site.
    if (addresses.empty()) return notFound();
    return found(std::move(addresses));
}

}  // namespace quendral
