/*
 * Splits an RFC 3986 reference into its parts by cutting off, in turn, the scheme, the authority
 * after "//", the fragment and the query, leaving the path. Each part is checked character by
 * character against the set allowed in it, and valid %XX escapes are kept as written. Strict
 * reading fails on any other character; lenient reading percent-encodes it, except in the host,
 * where it keeps non-ASCII bytes. string() joins the parts again. The file also holds a
 * UTF-8-aware trimmer for Unicode white space.
 */
#include "core/cleanup/url_components.h"

#include <cstdint>

namespace quendral {
namespace {

bool isAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isHex(unsigned char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(unsigned char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(unsigned char c) {
    switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
        return true;
    default:
        return false;
    }
}

// Which characters a part may hold besides unreserved ones and escapes.
enum class Part { userInfo, regName, ipLiteral, path, queryOrFragment };

// The part-specific characters are added to the unreserved and sub-delimiter ones; a registered
// name allows none beyond them.
bool allowedIn(Part part, unsigned char c) {
    if (isUnreserved(c) || isSubDelim(c)) return true;
    switch (part) {
    case Part::userInfo: return c == ':';
    case Part::regName: return false;
    case Part::ipLiteral: return c == ':';
    case Part::path: return c == ':' || c == '@' || c == '/';
    case Part::queryOrFragment: return c == ':' || c == '@' || c == '/' || c == '?';
    }
    return false;
}

// A '%' counts as an escape only when two hex digits follow it. "%4" at the end or "%zz" is not an
// escape, so the '%' is rejected when strict and becomes "%25" when lenient.
bool isEscapeAt(std::string_view text, std::size_t i) {
    return i + 2 < text.size() && text[i] == '%' && isHex(text[i + 1]) && isHex(text[i + 2]);
}

// The part as written when every character is allowed; with `encode`, the
// characters that are not are percent-encoded instead of failing.
std::optional<std::string> checkedPart(std::string_view text, Part part, bool encode) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // Inside brackets an escape is never taken, so a '%' there goes to allowedIn and is
        // refused.
        if (c == '%' && part != Part::ipLiteral && isEscapeAt(text, i)) {
            result.append(text.substr(i, 3));
            i += 2;
        } else if (allowedIn(part, c)) {
            result.push_back(static_cast<char>(c));
        } else if (encode) {
            // Each byte is encoded on its own in upper-case hex: a space gives "%20", and the two
            // bytes of a UTF-8 "é" give "%C3%A9".
            result.push_back('%');
            result.push_back(hex[c >> 4]);
            result.push_back(hex[c & 0xF]);
        } else {
            return std::nullopt;
        }
    }
    return result;
}

bool isScheme(std::string_view text) {
    // A scheme is a letter followed by letters, digits, '+', '-' or '.'; empty text is not a
    // scheme.
    if (text.empty() || !isAlpha(text[0])) return false;
    for (unsigned char c : text) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

// A host name may keep non-ASCII letters when reading leniently; they are
// turned into their ASCII form when a request is made.
std::optional<std::string> checkedHost(std::string_view host, bool lenient) {
    if (host.starts_with('[')) {
        // A bracketed host needs at least one character inside. Its contents are checked, but it
        // is returned with its brackets as written.
        if (host.size() < 3 || !host.ends_with(']')) return std::nullopt;
        auto inner = checkedPart(host.substr(1, host.size() - 2), Part::ipLiteral, false);
        if (!inner) return std::nullopt;
        return std::string(host);
    }
    std::string result;
    for (std::size_t i = 0; i < host.size(); ++i) {
        auto c = static_cast<unsigned char>(host[i]);
        if (c == '%' && isEscapeAt(host, i)) {
            result.append(host.substr(i, 3));
            i += 2;
        } else if (isUnreserved(c) || isSubDelim(c) || (lenient && c >= 0x80)) {
            result.push_back(static_cast<char>(c));
        } else {
            return std::nullopt;
        }
    }
    return result;
}

bool splitAuthority(std::string_view authority, UrlComponents& parts, bool lenient) {
    // The last '@' ends the user info. An earlier '@' belongs to the user info, where it fails
    // strict reading and becomes "%40" when lenient, so "a@b@host" gives user info "a%40b".
    std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        auto userInfo = checkedPart(authority.substr(0, at), Part::userInfo, lenient);
        if (!userInfo) return false;
        parts.userInfo = std::move(*userInfo);
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    // After a closing bracket, only ":port" or nothing may follow.
    if (authority.starts_with('[')) {
        std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = authority.substr(0, close + 1);
        std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return false;
            parts.port = std::string(rest.substr(1));
        }
    } else if (std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        parts.port = std::string(authority.substr(colon + 1));
    }
    // Only the digits are checked here; "h:99999" still parses, and the range is left to
    // portNumber.
    if (parts.port) {
        for (unsigned char c : *parts.port) {
            if (!isDigit(c)) return false;
        }
    }
    auto checked = checkedHost(host, lenient);
    if (!checked) return false;
    parts.host = std::move(*checked);
    return true;
}

std::optional<UrlComponents> parseReference(std::string_view text, bool lenient) {
    UrlComponents parts;
    std::string_view rest = text;
    // A scheme is taken only when ':' comes before any '/', '?' or '#' and the text before it is a
    // valid scheme. "a/b:c" has no scheme; "1a:b" has none either and is then refused by the
    // first-segment check below.
    std::size_t firstMark = rest.find_first_of(":/?#");
    if (firstMark != std::string_view::npos && rest[firstMark] == ':' && isScheme(rest.substr(0, firstMark))) {
        parts.scheme = std::string(rest.substr(0, firstMark));
        rest.remove_prefix(firstMark + 1);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        // The authority runs to the first '/', '?' or '#', or to the end of the text.
        std::size_t end = rest.find_first_of("/?#");
        std::string_view authority = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        parts.hasAuthority = true;
        if (!splitAuthority(authority, parts, lenient)) return std::nullopt;
    }
    // The fragment is cut off before the query is looked for, so "p#a?b" gives fragment "a?b" and
    // no query.
    std::size_t hashMark = rest.find('#');
    if (hashMark != std::string_view::npos) {
        auto fragment = checkedPart(rest.substr(hashMark + 1), Part::queryOrFragment, lenient);
        if (!fragment) return std::nullopt;
        parts.fragment = std::move(*fragment);
        rest = rest.substr(0, hashMark);
    }
    std::size_t questionMark = rest.find('?');
    if (questionMark != std::string_view::npos) {
        auto query = checkedPart(rest.substr(questionMark + 1), Part::queryOrFragment, lenient);
        if (!query) return std::nullopt;
        parts.query = std::move(*query);
        rest = rest.substr(0, questionMark);
    }
    // Without a scheme, a colon in the first segment would read as one.
    if (!parts.scheme && !parts.hasAuthority) {
        std::string_view firstSegment = rest.substr(0, rest.find('/'));
        if (firstSegment.find(':') != std::string_view::npos) return std::nullopt;
    }
    auto path = checkedPart(rest, Part::path, lenient);
    if (!path) return std::nullopt;
    parts.path = std::move(*path);
    return parts;
}

bool isWhitespace(char32_t c) {
    // The Unicode white-space set ends at U+200A, so zero-width characters such as U+200B are not
    // trimmed.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680) return true;
    if (c >= 0x2000 && c <= 0x200A) return true;
    return c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The scalar starting at `i` and its length in bytes; length 0 when the bytes
// there are not well-formed UTF-8.
std::pair<char32_t, std::size_t> scalarAt(std::string_view text, std::size_t i) {
    auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3 and
    // 11110xxx gives 4. A continuation byte or any larger lead gives 0.
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    if (length == 0 || i + length > text.size()) return {0, 0};
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 or 4.
    // For C3 A9, 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9, which is "é".
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return {0, 0};
        value = (value << 6) | (next & 0x3F);
    }
    return {value, length};
}

}  // namespace

std::optional<UrlComponents> UrlComponents::parse(std::string_view text) {
    return parseReference(text, false);
}

std::optional<UrlComponents> UrlComponents::parseLeniently(std::string_view text) {
    return parseReference(text, true);
}

// Works on digits only, as splitAuthority ensures. It stops once the value passes 65535, so a long
// digit string cannot overflow; "080" gives 80 and "65536" gives nothing.
std::optional<int> UrlComponents::portNumber() const {
    if (!port || port->empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : *port) {
        value = value * 10 + (c - '0');
        if (value > 65535) return std::nullopt;
    }
    return static_cast<int>(value);
}

std::string UrlComponents::string() const {
    std::string result;
    if (scheme) result += *scheme + ":";
    if (hasAuthority) {
        result += "//";
        if (userInfo) result += *userInfo + "@";
        result += host;
        // An empty port still writes its ":", so "h:" comes back unchanged.
        if (port) result += ":" + *port;
    }
    result += path;
    if (query) result += "?" + *query;
    if (fragment) result += "#" + *fragment;
    return result;
}

std::string_view text::trimmedWhitespace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto [scalar, length] = scalarAt(text, begin);
        // Trimming at the front stops at the first malformed byte as well as at the first
        // non-space.
        if (length == 0 || !isWhitespace(scalar)) break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        auto [scalar, length] = scalarAt(text, start);
        // The decoded length must reach exactly `end`, so a broken tail stops trimming. A final
        // U+3000 (E3 80 80) moves `end` back by three.
        if (length != end - start || !isWhitespace(scalar)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace quendral
