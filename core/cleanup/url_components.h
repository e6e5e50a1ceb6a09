#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quendral {

// An address split into its RFC 3986 parts, each kept in its written
// (percent-encoded) form so that putting them together again gives back the
// text unchanged.
struct UrlComponents {
    std::optional<std::string> scheme;    // without the ":"
    bool hasAuthority = false;            // "//" followed
    std::optional<std::string> userInfo;  // before "@"
    std::string host;                     // empty when there is no authority; brackets kept
    std::optional<std::string> port;      // the digits after ":", possibly empty
    std::string path;
    std::optional<std::string> query;     // without "?"
    std::optional<std::string> fragment;  // without "#"

    // Nothing when the text is not an RFC 3986 reference: a character outside
    // its set (space, controls, non-ASCII, < > " { } | \ ^ `) or a bad escape.
    static std::optional<UrlComponents> parse(std::string_view text);
    // The same, but characters that only need escaping (non-ASCII, space and
    // the other unsafe ASCII marks) are percent-encoded in the user info,
    // path, query and fragment, and non-ASCII letters are kept in the host,
    // as a browser does with an address typed by hand.
    static std::optional<UrlComponents> parseLeniently(std::string_view text);

    // The port as a number; nothing when absent, empty or beyond 65535.
    std::optional<int> portNumber() const;

    std::string string() const;

    friend bool operator==(const UrlComponents&, const UrlComponents&) = default;
};

namespace text {
// Without Unicode white space and line breaks at either end.
std::string_view trimmedWhitespace(std::string_view text);
}  // namespace text

}  // namespace quendral
