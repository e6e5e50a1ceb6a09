/*
 * Tests SyncReference, parsed from the raw text "safari" or "profile:" plus a non-empty id. The
 * prefix is case-sensitive, and whatever follows the first "profile:" is the id, so rawValue gives
 * back the text it was parsed from. Ids that are canonically equivalent Unicode compare and hash
 * equal, and the JSON form is that raw string, with non-strings and bad text throwing
 * JsonReadError.
 */
#include "core/model/sync_reference.h"

#include <unordered_set>

#include <gtest/gtest.h>

#include "core/support/json_reader.h"
#include "core/support/json_writer.h"

namespace quendral {
namespace {

TEST(SyncReference, RawValues) {
    struct Case {
        std::string text;
        std::optional<SyncReference> expected;
    };
    // Only the leading "profile:" is stripped, so "profile::a:b" has id ":a:b". A bare "profile:"
    // has an empty id and is refused.
    const std::vector<Case> cases = {
        {"safari", SyncReference::safari()},
        {"Safari", std::nullopt},
        {"", std::nullopt},
        {"profile", std::nullopt},
        {"profile:", std::nullopt},
        {"Profile:abc", std::nullopt},
        {"profile:x", SyncReference::profile("x")},
        {"profile::a:b", SyncReference::profile(":a:b")},
    };
    for (const auto& c : cases) {
        auto parsed = SyncReference::fromRawValue(c.text);
        EXPECT_EQ(parsed, c.expected) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->rawValue(), c.text);
        }
    }
}

TEST(SyncReference, ProfileIDAndEquality) {
    EXPECT_EQ(SyncReference::safari().profileID(), std::nullopt);
    EXPECT_EQ(SyncReference::profile("Default 1").profileID(), "Default 1");
    EXPECT_NE(SyncReference::profile("safari"), SyncReference::safari());
    // Precomposed and decomposed "Café" must be equal and land in the same hash bucket, as the set
    // lookup below checks.
    EXPECT_EQ(SyncReference::profile("Caf\u00E9"), SyncReference::profile("Cafe\u0301"));
    std::unordered_set<SyncReference> set{SyncReference::profile("Caf\u00E9")};
    EXPECT_TRUE(set.contains(SyncReference::profile("Cafe\u0301")));
}

TEST(SyncReference, JsonIsTheRawValue) {
    EXPECT_EQ(SyncReference::profile("p:1").toJson(), "profile:p:1");
    EXPECT_EQ(SyncReference::fromJson(json::Value("safari")), SyncReference::safari());
    EXPECT_THROW(SyncReference::fromJson(json::Value("profile:")), json::JsonReadError);
    EXPECT_THROW(SyncReference::fromJson(json::Value(3)), json::JsonReadError);
}

}  // namespace
}  // namespace quendral
