#include "core/model/binary_property_list.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/core/model/property_list_fixtures.h"

namespace quendral {
namespace {

using testing::binaryPlist;
using testing::deepBinary;
using testing::overwritten;
using testing::plistDocument;

TEST(BinaryPropertyList, ReadsTheLayoutOrNothing) {
    const std::string bytes = deepBinary(2);
    auto layout = BinaryPropertyList::of(bytes);  // a view of the bytes
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->count(), 3u);
    EXPECT_EQ(layout->top(), 0u);
    EXPECT_EQ(layout->references(0), std::vector<std::uint64_t>{1});
    EXPECT_TRUE(layout->references(2).empty());
    EXPECT_TRUE(layout->references(3).empty());  // no such object

    EXPECT_FALSE(BinaryPropertyList::of(""));
    EXPECT_FALSE(BinaryPropertyList::of(plistDocument("<array/>")));
    EXPECT_FALSE(BinaryPropertyList::of(bytes.substr(0, 39)));
    std::string topOutside = bytes;
    topOutside[topOutside.size() - 9] = 5;  // the top object's number, past the count
    EXPECT_FALSE(BinaryPropertyList::of(topOutside));
}

TEST(BinaryPropertyList, ADictionaryListsItsKeysThenItsValues) {
    std::string bytes = binaryPlist(plistDocument("<dict><key>k</key><string>v</string></dict>"));
    auto layout = BinaryPropertyList::of(bytes);
    ASSERT_TRUE(layout);
    std::vector<std::uint64_t> refs = layout->references(layout->top());
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_NE(refs[0], refs[1]);
}

TEST(BinaryPropertyList, MendingKeepsEveryOffset) {
    const std::string file = binaryPlist(plistDocument(
        "<dict><key>a</key><string>\u00e9\uE000</string><key>b</key><dict><key>KEYX</key><true/></dict></dict>"));
    // A lone surrogate (the private-use placeholder) and a dictionary keyed by an integer.
    std::string broken = overwritten(file, std::string("\xE0\x00", 2), std::string("\xDC\x00", 2));
    broken = overwritten(broken, "\x54KEYX", "\x12KEYX");
    std::string mended = BinaryPropertyList::of(broken)->mended();
    ASSERT_EQ(mended.size(), broken.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < mended.size(); ++i) differing += mended[i] != broken[i];
    EXPECT_EQ(differing, 3u);  // the two bytes of the code unit and the dictionary's marker
    EXPECT_NE(mended.find(std::string("\x00\xE9\xFF\xFD", 4)), std::string::npos);
    EXPECT_EQ(mended.find("\xD1\x12KEYX"), std::string::npos);
    EXPECT_NE(mended.find('\x08'), std::string::npos);
    // Nothing to mend: the same bytes.
    EXPECT_EQ(BinaryPropertyList::of(file)->mended(), file);
}

TEST(BinaryPropertyList, ABrokenDictionaryIsLeftForTheParser) {
    // The dictionary's value refers past the objects: the parser refuses the
    // file, and mending its integer key must not make it readable.
    std::string bytes = binaryPlist(plistDocument("<dict><key>KEYX</key><true/></dict>"));
    bytes = overwritten(bytes, "\x54KEYX", "\x12KEYX");
    auto layout = BinaryPropertyList::of(bytes);
    ASSERT_TRUE(layout);
    std::vector<std::uint64_t> refs = layout->references(layout->top());
    ASSERT_EQ(refs.size(), 2u);
    std::size_t marker = bytes.find('\xD1');
    ASSERT_NE(marker, std::string::npos);
    std::string pastTheEnd = bytes;
    pastTheEnd[marker + 2] = static_cast<char>(layout->count());  // the value's reference (one byte each)
    EXPECT_EQ(BinaryPropertyList::of(pastTheEnd)->mended(), pastTheEnd);
}

}  // namespace
}  // namespace quendral
