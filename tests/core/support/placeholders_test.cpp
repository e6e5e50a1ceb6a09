/*
 * Checks Placeholders::filled, which puts the parts in place of %@ and %lld in order. Extra parts
 * are ignored. Placeholders left without a part stay as written. Placeholder text inside a part is
 * not filled again.
 */
#include "core/support/placeholders.h"

#include <gtest/gtest.h>

namespace quendral {
namespace {

struct FillCase {
    const char* wording;
    std::vector<std::string> parts;
    const char* expected;
};

TEST(Placeholders, PartsFillTextAndCountPlaceholdersInOrder) {
    const std::vector<FillCase> cases = {
        {"Synced at %@", {"9:00"}, "Synced at 9:00"},
        {"%@ · %lld times, last at %@", {"Mar 1", "4", "9:00"}, "Mar 1 · 4 times, last at 9:00"},
        // Parts of several bytes a character move the later placeholders along.
        {"%@ und %@", {"Zürich…", "Genève"}, "Zürich… und Genève"},
        {"Error: %@ (%@)", {"%@ and %lld"}, "Error: %@ and %lld (%@)"},
        {"Resumed", {"extra"}, "Resumed"},
        {"Profile …%@", {}, "Profile …%@"},
    };
    for (const FillCase& c : cases) {
        EXPECT_EQ(Placeholders::filled(c.wording, c.parts), c.expected) << c.wording;
    }
}

}  // namespace
}  // namespace quendral
