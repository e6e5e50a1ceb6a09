/*
 * Turns a bookmarked address into a RequestURL. It parses leniently, keeps only http and https
 * with a host and a usable port, and converts an international host to ASCII with libidn2. It then
 * rebuilds the text from scheme, host, port, path and query, so user info and fragment are
 * dropped. Finally it lets libcurl parse that text and takes the host, full address and effective
 * port from libcurl's reading. numericHost asks AddressPolicy::classify whether the bare host is a
 * numeric address.
 */
#include "core/cleanup/request_url.h"

#include <curl/curl.h>
#include <idn2.h>

#include <charconv>
#include <memory>

#include "core/cleanup/address_policy.h"
#include "core/cleanup/url_components.h"

namespace quendral {
namespace {

// Only ASCII letters change, so the result does not depend on the locale.
std::string lowercased(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool isASCII(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// An international host name in its ASCII form, independent of the locale
// (libcurl's own conversion needs a UTF-8 locale); an ASCII host as it is.
std::optional<std::string> asciiHost(const std::string& host) {
    // Pure ASCII hosts skip libidn2 entirely and are returned unchanged.
    if (isASCII(host)) return host;
    char* converted = nullptr;
    int result = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(host.c_str()), reinterpret_cast<uint8_t**>(&converted),
                                IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    // Nontransitional processing is tried first; a host it disallows gets a second attempt with
    // transitional processing.
    if (result == IDN2_DISALLOWED) {
        result = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(host.c_str()), reinterpret_cast<uint8_t**>(&converted),
                                IDN2_NFC_INPUT | IDN2_TRANSITIONAL);
    }
    if (result != IDN2_OK || converted == nullptr) return std::nullopt;
    std::string ascii(converted);
    idn2_free(converted);
    return ascii;
}

struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned int flags) {
    char* value = nullptr;
    // libcurl allocates the value, and it is released with curl_free once copied.
    if (curl_url_get(url, which, &value, flags) != CURLUE_OK || value == nullptr) return std::nullopt;
    std::string result(value);
    curl_free(value);
    return result;
}

}  // namespace

std::optional<RequestURL> RequestURL::make(std::string_view address) {
    std::optional<UrlComponents> parts = UrlComponents::parseLeniently(address);
    if (!parts || !parts->scheme || !parts->hasAuthority || parts->host.empty()) return std::nullopt;
    std::string scheme = lowercased(*parts->scheme);
    if (scheme != "http" && scheme != "https") return std::nullopt;
    if (parts->port && !parts->port->empty()) {
        std::optional<int> port = parts->portNumber();
        // portNumber already rejects values above 65535; port 0 is refused here as well.
        if (!port || *port == 0) return std::nullopt;
    }
    std::optional<std::string> host = asciiHost(parts->host);
    if (!host) return std::nullopt;
    std::string assembled = scheme + "://" + lowercased(*host);
    if (parts->port && !parts->port->empty()) assembled += ":" + *parts->port;
    assembled += parts->path.empty() ? "/" : parts->path;
    if (parts->query) assembled += "?" + *parts->query;

    // libcurl's own reading decides what it will connect to: its host form
    // (numeric IPv4 variants written out, escapes decoded) is the one the
    // address checks must see.
    std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, assembled.c_str(), 0) != CURLUE_OK) return std::nullopt;
    host = part(url.get(), CURLUPART_HOST, 0);
    std::optional<std::string> text = part(url.get(), CURLUPART_URL, 0);
    std::optional<std::string> port = part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    // A host that libcurl decodes from escapes into non-ASCII bytes fails the isASCII checks and
    // is refused.
    if (!host || !text || !port || host->empty() || !isASCII(*host) || !isASCII(*text)) return std::nullopt;

    RequestURL result;
    result.text = std::move(*text);
    result.scheme = std::move(scheme);
    // Lower-cased again because escapes that libcurl decodes can bring back capitals, for example
    // %41 gives A.
    result.host = lowercased(std::move(*host));
    if (std::from_chars(port->data(), port->data() + port->size(), result.port).ec != std::errc()) return std::nullopt;
    return result;
}

std::optional<std::string> RequestURL::numericHost() const {
    std::string bare = host;
    // Brackets are stripped only when something lies between them, so "[::1]" gives "::1" and "[]"
    // stays as it is.
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
    if (AddressPolicy::classify(bare)) return bare;
    return std::nullopt;
}

}  // namespace quendral
