#include "core/planning/text_table.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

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

// Looked up together, texts get the ids one by one would give them: repeats
// within the batch (also canonically equivalent ones) find the first, absent
// texts stay absent, and the table grows along the way.
TEST(TextTableTest, ABatchGivesTheIdsOneByOneWould) {
    std::string composed = "Caf\xC3\xA9";
    std::string decomposedForm = decomposed(composed);
    std::vector<std::string> owned;
    for (int i = 0; i < 300; ++i) owned.push_back("text " + std::to_string(i % 120));
    std::vector<std::string_view> batch(owned.begin(), owned.end());
    batch.insert(batch.begin() + 5, std::string_view());
    batch.insert(batch.begin() + 7, composed);
    batch.insert(batch.begin() + 30, decomposedForm);
    batch.insert(batch.begin() + 31, std::string_view());
    batch.push_back("");

    TextTable together;
    together.id("text 3");
    std::vector<TextID> ids(batch.size());
    together.ids(batch, ids);
    TextTable oneByOne;
    oneByOne.id("text 3");
    for (std::size_t i = 0; i < batch.size(); ++i) {
        TextID expected = batch[i].data() == nullptr ? noText : oneByOne.id(batch[i]);
        EXPECT_EQ(ids[i], expected) << i;
    }
    EXPECT_EQ(together.size(), oneByOne.size());
    EXPECT_EQ(ids[7], ids[30]);
    EXPECT_EQ(together.text(ids[7]), composed);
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
