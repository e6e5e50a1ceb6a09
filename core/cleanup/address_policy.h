#pragma once

#include <optional>
#include <string_view>

struct sockaddr;

namespace quendral {

// Which destinations a link check may connect to. Bookmarks come from
// anywhere, so a check never reaches this computer, the local network or
// other non-public addresses: a request there could change something (a
// router's reboot link), and it would tell nothing about the page anyway.
struct AddressPolicy {
    enum class AddressClass {
        publicAddress,
        loopback,
        privateNetwork,   // 10/8, 172.16/12, 192.168/16, IPv6 site-local
        linkLocal,        // 169.254/16, fe80::/10
        carrierGradeNat,  // 100.64/10
        uniqueLocal,      // fc00::/7
        multicast,        // 224/4, ff00::/8
        broadcast,        // 255.255.255.255
        unspecified,      // 0/8, ::, and anything that is not IPv4 or IPv6
    };

    // Only for tests that check against their own server on this computer.
    bool allowLoopback = false;

    bool allows(AddressClass addressClass) const;
    // The socket address a connection is about to use.
    bool allows(const sockaddr* address) const;
    // Names that always mean this computer are refused before any look-up.
    bool allowsName(std::string_view host) const;

    // IPv4-mapped, IPv4-compatible and NAT64 forms count as their IPv4 address.
    static AddressClass classify(const sockaddr* address);
    // A numeric IPv4 (dotted quad) or IPv6 address, without brackets; nothing
    // for any other text.
    static std::optional<AddressClass> classify(std::string_view numericAddress);
    static bool isLocalhostName(std::string_view host);
};

}  // namespace quendral
