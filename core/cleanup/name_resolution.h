#pragma once

#include <string>
#include <vector>

namespace quendral {

// What looking up a host name gave.
struct NameResolution {
    enum class Kind {
        found,
        notFound,     // the name does not exist
        unavailable,  // no answer: offline, or the name servers failed
    };

    Kind kind = Kind::unavailable;
    std::vector<std::string> addresses;  // numeric IPv4 or IPv6 (no brackets), in preference order

    static NameResolution found(std::vector<std::string> addresses) { return {Kind::found, std::move(addresses)}; }
    static NameResolution notFound() { return {Kind::notFound, {}}; }
    static NameResolution unavailable() { return {Kind::unavailable, {}}; }

    // The system's resolver, for TCP, only address families this computer has.
    static NameResolution system(const std::string& host);

    friend bool operator==(const NameResolution&, const NameResolution&) = default;
};

}  // namespace quendral
