/*
 * Checks that CompactText holds arbitrary bytes, including NUL and UTF-8, both within its inline
 * capacity and beyond it. It also checks that copies, moves and self-assignment keep the text, and
 * that equality is a plain byte comparison.
 */
#include "core/support/compact_text.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace quendral {
namespace {

// Around the seven bytes held inline, with a NUL byte and non-ASCII text.
TEST(CompactText, HoldsTheBytesGivenAtEveryLength) {
    std::vector<std::string> texts{"", "a", std::string("a\0b", 3), "1234567", "12345678", "Café é",
                                   "日本語のタイトル", std::string(1000, 'x')};
    for (const std::string& text : texts) {
        CompactText compact(text);
        EXPECT_EQ(compact.view(), text);
        EXPECT_EQ(compact.size(), text.size());
        EXPECT_EQ(compact.empty(), text.empty());
        EXPECT_EQ(std::string(compact), text);
    }
    EXPECT_TRUE(CompactText().empty());
}

TEST(CompactText, CopiesAndMovesKeepTheTextWhateverHappensToTheOriginal) {
    // One short and one long text exercise copying, moving and move-assigning on both the inline
    // and the out-of-line storage.
    for (std::string text : {"short", "a text longer than seven bytes"}) {
        CompactText copy;
        {
            CompactText original(text);
            copy = original;
            CompactText moved(std::move(original));
            EXPECT_EQ(moved, text);
            EXPECT_TRUE(original.empty());  // NOLINT: a moved-from text is empty
            CompactText assigned("other text, long enough");
            // The long text already held by "assigned" is replaced by the moved one.
            assigned = std::move(moved);
            EXPECT_EQ(assigned, text);
        }
        EXPECT_EQ(copy, text);
        // Self-assignment must leave the text intact.
        copy = copy;
        EXPECT_EQ(copy, text);
    }
}

TEST(CompactText, ComparesByBytes) {
    EXPECT_EQ(CompactText("abc"), "abc");
    EXPECT_EQ(CompactText("a longer text"), std::string("a longer text"));
    EXPECT_NE(CompactText("a longer text"), CompactText("a longer text!"));
    // Two UTF-8 spellings of the same accented word differ in bytes, and no Unicode normalization
    // makes them equal.
    EXPECT_NE(CompactText("Caf\xC3\xA9"), CompactText("Cafe\xCC\x81"));  // canonically equal, other bytes
}

}  // namespace
}  // namespace quendral
