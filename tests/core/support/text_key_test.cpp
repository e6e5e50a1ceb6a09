/*
 * Tests text keys that compare, hash and order by a canonical form, so the composed and decomposed
 * spellings of é make one key while case still matters. Also covers the ASCII check and the UTF-8
 * repair helpers.
 */
#include "core/support/text_key.h"

#include <set>
#include <unordered_map>

#include <gtest/gtest.h>

namespace quendral {
namespace {

const std::string composed = "Caf\xC3\xA9";     // é as one scalar
const std::string decomposed = "Cafe\xCC\x81";  // e + combining acute

TEST(TextKey, CanonicallyEquivalentSpellingsCompareAndHashEqual) {
    EXPECT_TRUE(text::canonicallyEqual(composed, decomposed));
    EXPECT_FALSE(text::canonicallyEqual("cafe", "Cafe"));
    TextKey a(composed), b(decomposed);
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<TextKey>{}(a), std::hash<TextKey>{}(b));
    EXPECT_EQ(b.original(), decomposed);
    EXPECT_EQ(CanonicalHash{}(composed), CanonicalHash{}(decomposed));

    std::unordered_map<std::string, int, CanonicalHash, CanonicalEqual> map;
    map[composed] = 1;
    EXPECT_EQ(map.count(decomposed), 1u);
}

TEST(TextKey, OrdersByPlainTextOfTheCanonicalForm) {
    // Order is plain byte order of the canonical form, so "10" sorts before "9" and uppercase
    // before lowercase, and the decomposed entry reads back in its composed form.
    std::set<TextKey> keys{"9", "10", "b", decomposed, "Z"};
    std::vector<std::string> order;
    for (const auto& key : keys) order.push_back(key.canonical());
    EXPECT_EQ(order, (std::vector<std::string>{"10", "9", composed, "Z", "b"}));
    EXPECT_TRUE(CanonicalLess{}("10", "9"));
}

TEST(TextKey, AnyByteAtOrAbove0x80MakesATextNonASCIIWhereverItStands) {
    EXPECT_TRUE(text::isASCII(""));
    // These lengths put the 0x80 byte at every position of whole eight-byte words and of shorter
    // tails; 0x7F, the highest ASCII byte, must still pass.
    for (std::size_t length : {1u, 7u, 8u, 9u, 16u, 23u}) {
        std::string ascii(length, '\x7F');
        EXPECT_TRUE(text::isASCII(ascii)) << length;
        for (std::size_t at = 0; at < length; ++at) {
            std::string text = ascii;
            text[at] = '\x80';
            EXPECT_FALSE(text::isASCII(text)) << length << " at " << at;
        }
    }
}

TEST(TextKey, RepairsIllFormedUTF8) {
    EXPECT_EQ(text::repairedUTF8("ok"), "ok");
    EXPECT_EQ(text::repairedUTF8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(text::repairedUTF8("\xC3"), "\xEF\xBF\xBD");
    EXPECT_FALSE(text::isValidUTF8("\xED\xA0\x80"));  // a surrogate
    EXPECT_EQ(text::canonical("x\xFF"), "x\xEF\xBF\xBD");
    EXPECT_EQ(text::utf8(text::scalars(composed)), composed);
}

}  // namespace
}  // namespace quendral
