#include "core/planning/text_table.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/planning_fixtures.h"

namespace quendral::testing {
namespace {

TEST(TextTableTest, CanonicallyEquivalentTextsShareOneId) {
    TextTable texts;
    std::string composed = "Caf\xC3\xA9";
    TextID id = texts.id(composed);
    EXPECT_EQ(texts.id(decomposed(composed)), id);
    EXPECT_EQ(texts.find(decomposed(composed)), id);
    EXPECT_TRUE(texts.equals(id, decomposed(composed)));
    EXPECT_NE(texts.id("caf\xC3\xA9"), id);
    EXPECT_EQ(texts.find("never entered"), noText);
}

TEST(TextTableTest, PairKeysStandForPlainConcatenation) {
    TextTable texts;
    std::string withSeparator("a\0b", 3);
    std::string tail("b\0c", 3);
    std::uint64_t split = texts.pairKey(texts.id(withSeparator), '\0', texts.id("c"));
    EXPECT_EQ(split, texts.pairKey(texts.id("a"), '\0', texts.id(tail)));
    EXPECT_EQ(split, texts.pairKey(std::string("a\0b\0c", 5), '\0'));
    EXPECT_NE(split, texts.pairKey(texts.id("a"), '\0', texts.id("bc")));
}

TEST(TextTableTest, HoldsMoreTextThanManyBlocks) {
    TextTable texts;
    // Each text larger than a block takes a block of its own.
    std::string large(1 << 20, 'x');
    for (int i = 0; i < 40; ++i) {
        large[static_cast<std::size_t>(i)] = 'y';
        TextID id = texts.id(large);
        EXPECT_EQ(texts.text(id), large);
    }
    EXPECT_EQ(texts.text(texts.id("small")), "small");
}

}  // namespace
}  // namespace quendral::testing
