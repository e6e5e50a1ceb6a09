/*
 * Classifies IPv4 and IPv6 addresses, given as socket addresses or numeric text, and decides which
 * ones may be reached: public addresses, plus loopback when allowLoopback is set. An IPv6 address
 * that embeds an IPv4 address is classified by the IPv4 part. Host names are checked apart from
 * addresses: a localhost name passes only when loopback is allowed.
 */
#include "core/cleanup/address_policy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace quendral {
namespace {

using AddressClass = AddressPolicy::AddressClass;

// Checks run in order and the first match wins. The masks test prefixes: (a[1] & 0xF0) == 16
// matches 172.16 to 172.31, (a[1] & 0xC0) == 64 matches 100.64 to 100.127, and (a[0] & 0xF0) ==
// 224 matches 224 to 239.
AddressClass classifyIPv4(const std::uint8_t* a) {
    if (a[0] == 0) return AddressClass::unspecified;
    if (a[0] == 127) return AddressClass::loopback;
    if (a[0] == 10 || (a[0] == 172 && (a[1] & 0xF0) == 16) || (a[0] == 192 && a[1] == 168)) {
        return AddressClass::privateNetwork;
    }
    if (a[0] == 100 && (a[1] & 0xC0) == 64) return AddressClass::carrierGradeNat;
    if (a[0] == 169 && a[1] == 254) return AddressClass::linkLocal;
    if ((a[0] & 0xF0) == 224) return AddressClass::multicast;
    if (a[0] == 255 && a[1] == 255 && a[2] == 255 && a[3] == 255) return AddressClass::broadcast;
    return AddressClass::publicAddress;
}

bool allZero(const std::uint8_t* bytes, std::size_t count) {
    return std::all_of(bytes, bytes + count, [](std::uint8_t b) { return b == 0; });
}

AddressClass classifyIPv6(const std::uint8_t* a) {
    if (allZero(a, 16)) return AddressClass::unspecified;
    if (allZero(a, 15) && a[15] == 1) return AddressClass::loopback;
    // ::ffff:a.b.c.d reaches the IPv4 address itself; ::a.b.c.d (deprecated)
    // and 64:ff9b::a.b.c.d (NAT64) lead to it as well.
    static constexpr std::uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    static constexpr std::uint8_t nat64[12] = {0, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0};
    if (std::memcmp(a, mapped, 12) == 0 || std::memcmp(a, nat64, 12) == 0 || allZero(a, 12)) {
        return classifyIPv4(a + 12);
    }
    // fe80::/10 is link-local, fec0::/10 (site-local) counts as private, and fc00::/7 is unique
    // local.
    if (a[0] == 0xFE && (a[1] & 0xC0) == 0x80) return AddressClass::linkLocal;
    if (a[0] == 0xFE && (a[1] & 0xC0) == 0xC0) return AddressClass::privateNetwork;
    if ((a[0] & 0xFE) == 0xFC) return AddressClass::uniqueLocal;
    if (a[0] == 0xFF) return AddressClass::multicast;
    return AddressClass::publicAddress;
}

// ASCII only, whatever the locale.
char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) { return lowered(a) == lowered(b); });
}

}  // namespace

bool AddressPolicy::allows(AddressClass addressClass) const {
    // Every class other than public and, optionally, loopback is refused.
    return addressClass == AddressClass::publicAddress || (allowLoopback && addressClass == AddressClass::loopback);
}

bool AddressPolicy::allows(const sockaddr* address) const {
    return allows(classify(address));
}

bool AddressPolicy::allowsName(std::string_view host) const {
    // Only names are checked here; the addresses they resolve to are checked with allows.
    return allowLoopback || !isLocalhostName(host);
}

AddressClass AddressPolicy::classify(const sockaddr* address) {
    // A null address is unspecified, which allows refuses.
    if (address == nullptr) return AddressClass::unspecified;
    if (address->sa_family == AF_INET) {
        sockaddr_in v4;
        // Copying rather than casting makes no alignment assumption; the address must hold at
        // least sizeof v4 bytes for this family.
        std::memcpy(&v4, address, sizeof v4);
        std::array<std::uint8_t, 4> bytes;
        std::memcpy(bytes.data(), &v4.sin_addr, 4);
        return classifyIPv4(bytes.data());
    }
    if (address->sa_family == AF_INET6) {
        sockaddr_in6 v6;
        std::memcpy(&v6, address, sizeof v6);
        return classifyIPv6(v6.sin6_addr.s6_addr);
    }
    return AddressClass::unspecified;
}

std::optional<AddressClass> AddressPolicy::classify(std::string_view numericAddress) {
    std::string text(numericAddress);
    std::array<std::uint8_t, 16> bytes{};
    // IPv4 text is tried first; the buffer is sized for IPv6. Text that is neither gives nullopt.
    if (inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) return classifyIPv4(bytes.data());
    if (inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1) return classifyIPv6(bytes.data());
    return std::nullopt;
}

bool AddressPolicy::isLocalhostName(std::string_view host) {
    while (host.ends_with('.')) host.remove_suffix(1);  // a fully qualified "localhost."
    // Nine characters can only match "localhost" itself. Any other name must end in ".localhost",
    // so "mylocalhost" fails and "api.LOCALHOST." passes.
    if (host.size() == 9) return endsWithIgnoringCase(host, "localhost");
    return endsWithIgnoringCase(host, ".localhost");
}

}  // namespace quendral
