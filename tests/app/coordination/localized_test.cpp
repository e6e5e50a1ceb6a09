#include "app/coordination/localized.h"

#include <gtest/gtest.h>

namespace quendral {
namespace {

TEST(Localized, TheInsertedTextTakesThePlaceholderAsItIs) {
    EXPECT_EQ(localized("Can't save Quendral's state: %@", "disk full"), "Can't save Quendral's state: disk full");
    // An inserted text that looks like a placeholder is only text.
    EXPECT_EQ(localized("%@ keeps this profile equal to the reference", "Mac %@ %1"),
              "Mac %@ %1 keeps this profile equal to the reference");
    EXPECT_EQ(localized("Nothing to fill", "unused"), "Nothing to fill");
}

}  // namespace
}  // namespace quendral
