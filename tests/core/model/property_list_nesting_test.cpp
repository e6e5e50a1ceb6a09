#include "core/model/property_list_nesting.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/core/model/property_list_fixtures.h"

namespace quendral {
namespace {

using testing::binaryPlist;
using testing::deepBinary;
using testing::plistDocument;

std::string repeated(const std::string& part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += part;
    return text;
}

TEST(PropertyListNesting, MeasuresXML) {
    EXPECT_EQ(PropertyListNesting::ofXML(plistDocument("<string>a</string>")), 0);
    EXPECT_EQ(PropertyListNesting::ofXML(plistDocument("<array/><dict/>")), 0);
    EXPECT_EQ(PropertyListNesting::ofXML(plistDocument("<dict><key>a</key><array><dict/></array></dict>")), 2);
    EXPECT_EQ(PropertyListNesting::ofXML(plistDocument(repeated("<array>", 3) + repeated("</array>", 3))), 3);
    // Siblings do not add up.
    EXPECT_EQ(PropertyListNesting::ofXML(plistDocument("<array><array/><array></array><array></array></array>")), 2);
    const std::string atLimit = repeated("<array>", PropertyListNesting::limit) +
                                repeated("</array>", PropertyListNesting::limit);
    EXPECT_FALSE(PropertyListNesting::exceedsLimit(plistDocument(atLimit)));
    EXPECT_TRUE(PropertyListNesting::exceedsLimit(plistDocument("<array>" + atLimit + "</array>")));
}

TEST(PropertyListNesting, CountsNestingHiddenFromTheParser) {
    // Closing tags where the parser skips them (an instruction, a declaration,
    // an attribute) must not offset the openings.
    const std::vector<std::pair<std::string, std::string>> tricks = {
        {"<array><?x </array></array> ?>", "</array>"},
        {"<array><true x=\"</array>\"/>", "</array>"},
        {"<dict><!-- </dict> --><key>k</key>", "</dict>"},
        {"<array><!DOCTYPE x [ </array> ]>", "</array>"},
        {"<array><true x='\"'/><?x \"?>\" </array> ?>", "</array>"},
    };
    for (const auto& [open, close] : tricks) {
        std::string deep = repeated(open, 2000) + repeated(close, 2000);
        EXPECT_TRUE(PropertyListNesting::exceedsLimit(plistDocument(deep))) << open;
    }
    // Markup read two ways, or a declaration with an internal subset, cannot be told.
    std::string hidden = "<!DOCTYPE plist [" + repeated("</array>", 2000) + "]>" + repeated("<array>", 2000) +
                         repeated("</array>", 2000);
    EXPECT_EQ(PropertyListNesting::ofXML(hidden), std::nullopt);
    EXPECT_TRUE(PropertyListNesting::exceedsLimit(hidden));
}

TEST(PropertyListNesting, MeasuresBinary) {
    auto nesting = [](const std::string& bytes) {
        auto layout = BinaryPropertyList::of(bytes);
        EXPECT_TRUE(layout);
        return layout ? PropertyListNesting::ofBinary(*layout) : std::nullopt;
    };
    EXPECT_EQ(nesting(deepBinary(0)), 0);
    EXPECT_EQ(nesting(deepBinary(10)), 10);
    EXPECT_EQ(nesting(binaryPlist(plistDocument("<dict><key>a</key><array><string>x</string></array></dict>"))), 2);
    // Past the limit the walk stops early: the count only says "more".
    EXPECT_EQ(nesting(deepBinary(100000)), PropertyListNesting::limit + 1);
    EXPECT_TRUE(PropertyListNesting::exceedsLimit(deepBinary(100000)));
    EXPECT_FALSE(PropertyListNesting::exceedsLimit(deepBinary(PropertyListNesting::limit)));
    // The parser reads only the last 8 bytes of wider fields; so does the count.
    EXPECT_TRUE(PropertyListNesting::exceedsLimit(deepBinary(100000, 9, 8)));
    EXPECT_TRUE(PropertyListNesting::exceedsLimit(deepBinary(100000, 4, 16)));
    EXPECT_FALSE(PropertyListNesting::exceedsLimit(deepBinary(10, 9, 16)));
    // A binary list without a readable layout is left to the parser.
    EXPECT_FALSE(PropertyListNesting::exceedsLimit("bplist00"));
}

TEST(PropertyListNesting, AnObjectInsideItselfCannotBeMeasured) {
    std::string cycle = deepBinary(3);
    cycle[8 + 5 * 2 + 1 + 3] = 0;  // the third array refers back to the first
    EXPECT_EQ(PropertyListNesting::ofBinary(*BinaryPropertyList::of(cycle)), std::nullopt);
    EXPECT_TRUE(PropertyListNesting::exceedsLimit(cycle));
}

TEST(PropertyListNesting, SharedObjectsAreMeasuredOnce) {
    // Every array refers to the next one twice: walked naively, 2^40 paths.
    std::string bytes = "bplist00";
    std::vector<uint64_t> offsets;
    constexpr int depth = 40;
    for (int i = 0; i < depth; ++i) {
        offsets.push_back(bytes.size());
        bytes += '\xA2';
        bytes += static_cast<char>(i + 1);
        bytes += static_cast<char>(i + 1);
    }
    offsets.push_back(bytes.size());
    bytes += '\xA0';
    const uint64_t table = bytes.size();
    for (uint64_t offset : offsets) bytes += static_cast<char>(offset);
    bytes.append(6, '\0');
    bytes += '\x01';  // offset size
    bytes += '\x01';  // reference size
    auto put8 = [&](uint64_t value) {
        for (int i = 7; i >= 0; --i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put8(offsets.size());
    put8(0);
    put8(table);
    EXPECT_EQ(PropertyListNesting::ofBinary(*BinaryPropertyList::of(bytes)), depth);
}

}  // namespace
}  // namespace quendral
