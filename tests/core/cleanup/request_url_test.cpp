#include "core/cleanup/request_url.h"

#include <gtest/gtest.h>

#include "core/cleanup/url_components.h"

namespace quendral {
namespace {

struct Case {
    const char* address;
    const char* text;
    const char* host;
    int port;
};

TEST(RequestURL, MadeFromWebAddresses) {
    const std::vector<Case> cases{
        {"http://example.com", "http://example.com/", "example.com", 80},
        {"HTTPS://Example.COM/Path?Q=1#frag", "https://example.com/Path?Q=1", "example.com", 443},
        {"http://user:secret@example.com:8080/a", "http://example.com:8080/a", "example.com", 8080},
        {"http://@example.com/", "http://example.com/", "example.com", 80},
        {"http://example.com:/x", "http://example.com/x", "example.com", 80},
        {"http://example.com/a b/é?q=ü v", "http://example.com/a%20b/%C3%A9?q=%C3%BC%20v", "example.com", 80},
        {"http://example.com/%41", "http://example.com/%41", "example.com", 80},
        {"http://[::1]:8080/", "http://[::1]:8080/", "[::1]", 8080},
        {"http://127.0.0.1/", "http://127.0.0.1/", "127.0.0.1", 80},
    };
    for (const Case& c : cases) {
        std::optional<RequestURL> made = RequestURL::make(c.address);
        ASSERT_TRUE(made) << c.address;
        EXPECT_EQ(made->text, c.text) << c.address;
        EXPECT_EQ(made->host, c.host) << c.address;
        EXPECT_EQ(made->port, c.port) << c.address;
    }
}

TEST(RequestURL, NumericHostsInTheFormThatIsConnectedTo) {
    EXPECT_EQ(RequestURL::make("http://[::1]/")->numericHost(), "::1");
    EXPECT_EQ(RequestURL::make("http://127.0.0.1/")->numericHost(), "127.0.0.1");
    EXPECT_EQ(RequestURL::make("http://example.com/")->numericHost(), std::nullopt);
    // Other spellings of an IPv4 address are written out before any check.
    for (const char* address : {"http://2130706433/", "http://0x7f.1/", "http://0177.0.0.1/"}) {
        std::optional<RequestURL> made = RequestURL::make(address);
        ASSERT_TRUE(made) << address;
        EXPECT_EQ(made->numericHost(), "127.0.0.1") << address;
    }
}

TEST(RequestURL, InternationalNamesInASCII) {
    std::optional<RequestURL> made = RequestURL::make("https://Bücher.example/ü");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->host, "xn--bcher-kva.example");
    EXPECT_EQ(made->text, "https://xn--bcher-kva.example/%C3%BC");
    // Escapes in a host are read as what they stand for.
    EXPECT_EQ(RequestURL::make("http://exa%41mple.com/")->host, "exaample.com");
}

TEST(RequestURL, NothingForOtherAddresses) {
    for (const char* address : {"", "ftp://example.com/", "mailto:me@example.com", "javascript:alert(1)", "http://",
                                "http:///path", "http:example.com", "example.com", "//example.com/",
                                "http://example.com:99999/", "http://example.com:0/", "http://ex ample.com/",
                                "http://[::1/", " http://example.com/", "http://a..b\xff.example/"}) {
        EXPECT_EQ(RequestURL::make(address), std::nullopt) << address;
    }
}

TEST(UrlComponents, LenientReadingEscapesOnlyWhatNeedsIt) {
    auto strict = UrlComponents::parse("http://example.com/a b");
    EXPECT_EQ(strict, std::nullopt);
    auto lenient = UrlComponents::parseLeniently("http://u ser@example.com/a b?c d#e f#g");
    ASSERT_TRUE(lenient);
    EXPECT_EQ(lenient->string(), "http://u%20ser@example.com/a%20b?c%20d#e%20f%23g");
    EXPECT_EQ(UrlComponents::parseLeniently("http://exa mple.com/"), std::nullopt);
    EXPECT_EQ(UrlComponents::parseLeniently("http://example.com:8o/"), std::nullopt);
    auto round = UrlComponents::parse("https://user:pw@[fe80::1]:8443/p/a;b?q=1&r=%2F#f/?");
    ASSERT_TRUE(round);
    EXPECT_EQ(round->userInfo, "user:pw");
    EXPECT_EQ(round->host, "[fe80::1]");
    EXPECT_EQ(round->portNumber(), 8443);
    EXPECT_EQ(round->string(), "https://user:pw@[fe80::1]:8443/p/a;b?q=1&r=%2F#f/?");
}

}  // namespace
}  // namespace quendral
