/*
 * Checks orderedByText against a plain stable sort of the same texts. Through its optional output,
 * it also checks that the k-th prefix is textPrefix of the k-th text in the returned order.
 */
#include "core/planning/text_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace quendral::testing {
namespace {

// The order a plain sort by text, then position, gives: what every caller relies on.
std::vector<std::uint32_t> sortedPlainly(const std::vector<std::string>& texts) {
    std::vector<std::uint32_t> order(texts.size());
    std::iota(order.begin(), order.end(), 0U);
    // stable_sort keeps equal texts in ascending position, which is the tie rule orderedByText
    // must match.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return texts[a] < texts[b]; });
    return order;
}

TEST(TextOrderTest, OrdersAsAPlainSortWithEqualTextsByPosition) {
    // Shared prefixes longer than eight bytes, repeats, empty and short
    // texts, bytes above 0x7F and zero bytes, in a random mix.
    std::vector<std::string> pool = {"",         "a",          std::string("a\0", 2), "ab",   "abcdefgh",
                                     "abcdefgh1", "abcdefgh0", "abcdefgh",            "\xC3\xA9t\xC3\xA9",
                                     "\xFF",      "Z",         "abcdefgi",            "7d3f1c2e-0000"};
    // A fixed seed gives the same 2000 texts on every run.
    std::mt19937 random(7);
    std::vector<std::string> texts;
    for (int i = 0; i < 2000; ++i) {
        std::string text = pool[random() % pool.size()];
        // One text in three gets a number from 0 to 49 appended, which adds more distinct texts
        // with long shared beginnings.
        if (random() % 3 == 0) text += std::to_string(random() % 50);
        texts.push_back(text);
    }
    std::vector<std::uint64_t> prefixes;
    std::vector<std::uint32_t> order =
        orderedByText(texts.size(), [&](std::uint32_t i) { return std::string_view(texts[i]); }, &prefixes);
    EXPECT_EQ(order, sortedPlainly(texts));
    ASSERT_EQ(prefixes.size(), texts.size());
    // prefixes follows the sorted order, so entry k belongs to texts[order[k]], not to texts[k].
    for (std::size_t k = 0; k < order.size(); ++k) EXPECT_EQ(prefixes[k], textPrefix(texts[order[k]]));
}

TEST(TextOrderTest, HandlesNoTextsAndTextsThatShareEveryPrefixByte) {
    EXPECT_TRUE(orderedByText(0, [](std::uint32_t) { return std::string_view(); }).empty());
    std::vector<std::string> texts = {"samesame-b", "samesame-a", "samesame-b", "samesame"};
    // "samesame" sorts before its extensions, then comes "-a", then the two equal "-b" texts by
    // position, 0 before 2.
    EXPECT_EQ(orderedByText(texts.size(), [&](std::uint32_t i) { return std::string_view(texts[i]); }),
              (std::vector<std::uint32_t>{3, 1, 0, 2}));
}

}  // namespace
}  // namespace quendral::testing
