/*
 * Checks that makeUUID gives uppercase version 4 texts (version digit 4, variant digit 8 to B) and
 * that two calls differ.
 */
#include "core/support/uuid.h"

#include <regex>

#include <gtest/gtest.h>

namespace quendral {
namespace {

TEST(UUID, FreshUpperCaseVersionFourTexts) {
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::string first = makeUUID();
    EXPECT_TRUE(std::regex_match(first, form)) << first;
    EXPECT_NE(first, makeUUID());
}

}  // namespace
}  // namespace quendral
