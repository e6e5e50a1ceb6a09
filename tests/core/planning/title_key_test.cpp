/*
 * Runs a table of titles through titleKey, and through TextTable::titleKey on an interned id, and
 * expects the same key from both. Spaces and tabs at the ends go, while inner spacing, case and
 * the other kept characters stay.
 */
#include "core/planning/title_key.h"

#include <gtest/gtest.h>

#include <string>

#include "core/planning/text_table.h"

namespace quendral {
namespace {

// name becomes the test's suffix through the name generator at the end of the instantiation.
struct TitleKeyCase {
    const char* name;
    std::string title;
    std::string key;
};

class TitleKeyTest : public ::testing::TestWithParam<TitleKeyCase> {};

TEST_P(TitleKeyTest, TrimsHorizontalSpaceOnly) {
    const TitleKeyCase& c = GetParam();
    EXPECT_EQ(titleKey(c.title), c.key);
    // The plan's table gives the same key, also on its short path for plain titles.
    TextTable texts;
    // Interns the title, takes the id of its key, and reads that key's text back.
    EXPECT_EQ(texts.text(texts.titleKey(texts.id(c.title))), c.key);
}

// In LineBreaksBecomeSpaces each inner line break becomes one space, so "a\r\nb\n" gives two
// spaces between a and b, and the trailing one is trimmed.
INSTANTIATE_TEST_SUITE_P(
    Table, TitleKeyTest,
    ::testing::Values(TitleKeyCase{"Plain", "News", "News"},
                      TitleKeyCase{"SpacesAndTabs", " \tNews\t ", "News"},
                      TitleKeyCase{"LineBreaksBecomeSpaces", "a\r\nb\n", "a  b"},
                      TitleKeyCase{"LineAndParagraphSeparators", "\xE2\x80\xA8x\xE2\x80\xA9", "x"},
                      TitleKeyCase{"SpaceSeparators", "\xC2\xA0\xE3\x80\x80x\xE2\x80\x8A\xE2\x80\xAF", "x"},
                      TitleKeyCase{"InnerSpacesKept", "a \xC2\xA0 b", "a \xC2\xA0 b"},
                      TitleKeyCase{"ZeroWidthSpaceKept", "\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},
                      TitleKeyCase{"ByteOrderMarkKept", "\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
                      TitleKeyCase{"OtherControlsKept", "\x0Bx\x0C\xC2\x85", "\x0Bx\x0C\xC2\x85"},
                      TitleKeyCase{"CaseKept", " Mail ", "Mail"},
                      TitleKeyCase{"OnlySpaces", " \t\xC2\xA0", ""},
                      TitleKeyCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quendral
