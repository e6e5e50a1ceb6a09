#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quendral {

// The address a link check requests for a bookmarked one: http or https
// only, with a host, without user name and password (they would go out as
// credentials) and without the fragment (never sent); characters that only
// need escaping are escaped and international host names are in ASCII form.
struct RequestURL {
    std::string text;
    std::string scheme;  // "http" or "https"
    std::string host;    // lower-case ASCII; an IPv6 address keeps its brackets
    int port = 0;        // explicit or the scheme's default

    // Nothing when the address is not such a web address.
    static std::optional<RequestURL> make(std::string_view address);

    // The host as a numeric address without brackets, when it is one.
    std::optional<std::string> numericHost() const;

    friend bool operator==(const RequestURL&, const RequestURL&) = default;
};

}  // namespace quendral
