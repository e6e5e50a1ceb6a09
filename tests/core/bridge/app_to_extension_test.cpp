/*
 * Checks that every app-to-extension request turns into the exact compact JSON text the encoder
 * sends: keys in the order toJson builds them, no whitespace, each "/" written as "\/", and
 * non-ASCII bytes passed through raw. The static asserts require the five id-carrying requests to
 * satisfy ExtensionRequest, and require Reload and RenewProfile, whose encodings hold only a type
 * key, not to.
 */
#include "core/bridge/app_to_extension.h"

#include <string>

#include <gtest/gtest.h>

namespace quendral {
namespace {

static_assert(ExtensionRequest<AppToExtension::Ping>);
static_assert(ExtensionRequest<AppToExtension::GetTree>);
static_assert(ExtensionRequest<AppToExtension::Canonicalize>);
static_assert(ExtensionRequest<AppToExtension::Apply>);
static_assert(ExtensionRequest<AppToExtension::GetApplyResult>);
static_assert(!ExtensionRequest<AppToExtension::Reload>);
static_assert(!ExtensionRequest<AppToExtension::RenewProfile>);

// name becomes the gtest parameter name through the lambda at the end of the instantiation, so it
// must be unique and made only of letters, digits or underscores.
struct WriteCase {
    const char* name;
    json::Ordered message;
    std::string expected;
};

class AppToExtensionTest : public testing::TestWithParam<WriteCase> {};

TEST_P(AppToExtensionTest, WritesEveryFieldCompactlyWithSlashesEscaped) {
    // Both steps are tested at once: toJson fixes the keys and their order, and encode fixes the
    // spacing and escaping.
    EXPECT_EQ(AppToExtension::encode(GetParam().message), GetParam().expected);
}

// Empty inputs still write their keys, as [] and {}, and a created parent ref is written as
// parentRef. In the last case the expected text is an ordinary literal, so the two raw bytes stay
// unescaped in it.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppToExtensionTest,
    testing::Values(
        WriteCase{"Ping", AppToExtension::Ping{"P"}.toJson(), R"({"type":"ping","id":"P"})"},
        WriteCase{"GetTree", AppToExtension::GetTree{"T"}.toJson(), R"({"type":"getTree","id":"T"})"},
        WriteCase{"Canonicalize", AppToExtension::Canonicalize{"C", {"https://a.example/x", "b"}}.toJson(),
                  R"({"type":"canonicalize","id":"C","urls":["https:\/\/a.example\/x","b"]})"},
        WriteCase{"CanonicalizeNothing", AppToExtension::Canonicalize{"C", {}}.toJson(),
                  R"({"type":"canonicalize","id":"C","urls":[]})"},
        WriteCase{"ApplyWithoutRefs", AppToExtension::Apply{"A", {}, {}}.toJson(),
                  R"({"type":"apply","id":"A","operations":[],"refs":{}})"},
        WriteCase{"Apply",
                  AppToExtension::Apply{"A",
                                        {ChromeOperation::create("r2", ChromeNodeRef::created("r1"), 0, "a/b",
                                                                 "https://x/"),
                                         ChromeOperation::remove("9", true, {})},
                                        {{"r1", "101"}}}
                      .toJson(),
                  R"({"type":"apply","id":"A","operations":[)"
                  R"({"op":"create","ref":"r2","parentRef":"r1","index":0,"title":"a\/b","url":"https:\/\/x\/"},)"
                  R"({"op":"remove","id":"9","tree":true,"expect":[]}],"refs":{"r1":"101"}})"},
        WriteCase{"GetApplyResult", AppToExtension::GetApplyResult{"G", "A"}.toJson(),
                  R"({"type":"getApplyResult","id":"G","apply":"A"})"},
        WriteCase{"Reload", AppToExtension::Reload{}.toJson(), R"({"type":"reload"})"},
        WriteCase{"RenewProfile", AppToExtension::RenewProfile{}.toJson(), R"({"type":"renewProfile"})"},
        WriteCase{"NonASCIIStaysRaw", AppToExtension::Canonicalize{"C", {"https://ü.example/"}}.toJson(),
                  "{\"type\":\"canonicalize\",\"id\":\"C\",\"urls\":[\"https:\\/\\/\xC3\xBC.example\\/\"]}"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quendral
