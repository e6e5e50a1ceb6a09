/*
 * Tests AddressPolicy. classify maps an IP address, given as text or as a sockaddr, to an
 * AddressClass, and both forms must agree. allows admits only public addresses, plus loopback when
 * allowLoopback is set. IPv6 forms that embed an IPv4 address are judged by that IPv4 address.
 * Text that is not a bare numeric address classifies as nothing, and localhost names are
 * recognised and allowed only with allowLoopback.
 */
#include "core/cleanup/address_policy.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstring>

namespace quendral {
namespace {

using AddressClass = AddressPolicy::AddressClass;

struct Case {
    const char* address;
    AddressClass expected;
};

// Entries come in pairs on either side of each range edge. For example, 172.16 to 172.31 is
// private while 172.15 and 172.32 are public, and 100.64 to 100.127 is carrier-grade NAT while
// 100.63 and 100.128 are public.
const std::vector<Case> cases{
    {"93.184.216.34", AddressClass::publicAddress},
    {"8.8.8.8", AddressClass::publicAddress},
    {"2606:2800:220:1:248:1893:25c8:1946", AddressClass::publicAddress},
    {"0.0.0.0", AddressClass::unspecified},
    {"0.1.2.3", AddressClass::unspecified},
    {"::", AddressClass::unspecified},
    {"127.0.0.1", AddressClass::loopback},
    {"127.255.255.254", AddressClass::loopback},
    {"::1", AddressClass::loopback},
    {"10.0.0.1", AddressClass::privateNetwork},
    {"172.16.0.1", AddressClass::privateNetwork},
    {"172.31.255.255", AddressClass::privateNetwork},
    {"172.32.0.1", AddressClass::publicAddress},
    {"172.15.255.255", AddressClass::publicAddress},
    {"192.168.1.1", AddressClass::privateNetwork},
    {"192.169.1.1", AddressClass::publicAddress},
    {"fec0::1", AddressClass::privateNetwork},
    {"100.64.0.1", AddressClass::carrierGradeNat},
    {"100.127.255.255", AddressClass::carrierGradeNat},
    {"100.128.0.1", AddressClass::publicAddress},
    {"100.63.255.255", AddressClass::publicAddress},
    {"169.254.169.254", AddressClass::linkLocal},
    {"169.254.0.1", AddressClass::linkLocal},
    {"169.255.0.1", AddressClass::publicAddress},
    {"fe80::1", AddressClass::linkLocal},
    {"febf::1", AddressClass::linkLocal},
    {"fc00::1", AddressClass::uniqueLocal},
    {"fd12:3456::1", AddressClass::uniqueLocal},
    {"fe00::1", AddressClass::publicAddress},
    {"224.0.0.1", AddressClass::multicast},
    {"239.255.255.250", AddressClass::multicast},
    {"ff02::1", AddressClass::multicast},
    {"255.255.255.255", AddressClass::broadcast},
    // IPv4 written as IPv6 leads to the IPv4 address.
    {"::ffff:127.0.0.1", AddressClass::loopback},
    {"::ffff:10.1.2.3", AddressClass::privateNetwork},
    {"::ffff:169.254.169.254", AddressClass::linkLocal},
    {"::ffff:100.64.1.1", AddressClass::carrierGradeNat},
    {"::ffff:0.0.0.0", AddressClass::unspecified},
    {"::ffff:93.184.216.34", AddressClass::publicAddress},
    {"::127.0.0.1", AddressClass::loopback},
    {"64:ff9b::192.168.0.1", AddressClass::privateNetwork},
    {"64:ff9b::93.184.216.34", AddressClass::publicAddress},
};

TEST(AddressPolicy, ClassifiesTextAndSocketAddressesAlike) {
    for (const Case& c : cases) {
        EXPECT_EQ(AddressPolicy::classify(c.address), c.expected) << c.address;
        sockaddr_storage storage{};
        // A colon selects the IPv6 family. inet_pton returns 1 only on a successful parse, so a
        // table typo stops the loop.
        if (std::strchr(c.address, ':') != nullptr) {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
            v6->sin6_family = AF_INET6;
            ASSERT_EQ(inet_pton(AF_INET6, c.address, &v6->sin6_addr), 1) << c.address;
        } else {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
            v4->sin_family = AF_INET;
            ASSERT_EQ(inet_pton(AF_INET, c.address, &v4->sin_addr), 1) << c.address;
        }
        // The storage was zeroed, so only the family and address are set; the port and other
        // fields stay zero.
        const auto* address = reinterpret_cast<const sockaddr*>(&storage);
        EXPECT_EQ(AddressPolicy::classify(address), c.expected) << c.address;
        bool isPublic = c.expected == AddressClass::publicAddress;
        EXPECT_EQ(AddressPolicy{}.allows(address), isPublic) << c.address;
        // allowLoopback widens the policy by loopback alone; private, link-local and the other
        // classes stay refused.
        EXPECT_EQ(AddressPolicy{.allowLoopback = true}.allows(address),
                  isPublic || c.expected == AddressClass::loopback)
            << c.address;
    }
}

TEST(AddressPolicy, OtherFamiliesAndTextsAreRefused) {
    sockaddr_storage storage{};
    storage.ss_family = AF_UNIX;
    // A non-IP family classifies as unspecified and is refused even with loopback allowed, and a
    // null pointer is refused.
    EXPECT_EQ(AddressPolicy::classify(reinterpret_cast<const sockaddr*>(&storage)), AddressClass::unspecified);
    EXPECT_FALSE(AddressPolicy{.allowLoopback = true}.allows(reinterpret_cast<const sockaddr*>(&storage)));
    EXPECT_FALSE(AddressPolicy{}.allows(nullptr));
    // Host names, empty text, bracketed IPv6, shortened or single-number IPv4 and zone-suffixed
    // addresses all give no class.
    for (const char* text : {"example.com", "", "[::1]", "1.2.3", "2130706433", "fe80::1%eth0"}) {
        EXPECT_EQ(AddressPolicy::classify(std::string_view(text)), std::nullopt) << text;
    }
}

TEST(AddressPolicy, LocalhostNames) {
    // Matching ignores case and accepts trailing dots and names under localhost.
    for (const char* name : {"localhost", "LOCALHOST", "localhost.", "a.localhost", "x.y.LocalHost.."}) {
        EXPECT_TRUE(AddressPolicy::isLocalhostName(name)) << name;
        EXPECT_FALSE(AddressPolicy{}.allowsName(name)) << name;
        EXPECT_TRUE(AddressPolicy{.allowLoopback = true}.allowsName(name)) << name;
    }
    // Names that only contain localhost as part of a label, or end in another domain, do not
    // match. Because they are not localhost names, the default policy allows them, the empty name
    // included.
    for (const char* name : {"example.com", "mylocalhost", "localhost.example.com", "localhostx", ""}) {
        EXPECT_FALSE(AddressPolicy::isLocalhostName(name)) << name;
        EXPECT_TRUE(AddressPolicy{}.allowsName(name)) << name;
    }
}

}  // namespace
}  // namespace quendral
