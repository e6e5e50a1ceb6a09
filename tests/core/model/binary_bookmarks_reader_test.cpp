#include "core/model/binary_bookmarks_reader.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <plist/plist.h>

#include "bench/support/realistic_tree.h"
#include "core/model/binary_property_list.h"
#include "core/model/safari_bookmarks_reader.h"

namespace quendral {
namespace {

using PlistHandle = std::unique_ptr<void, decltype(&plist_free)>;

// The library's own reading of binary bytes (as the general reader gives them
// to it), or nothing when it refuses them.
PlistHandle libraryParse(const std::string& bytes) {
    std::string input = bytes;
    if (auto layout = BinaryPropertyList::of(bytes)) input = layout->mended();
    plist_t root = nullptr;
    plist_from_memory(input.data(), static_cast<std::uint32_t>(input.size()), &root);
    return PlistHandle(root, &plist_free);
}

// The general reader's result for binary bytes: the same tree written as XML
// by the library and read back, which never takes the direct path.
SafariBookmarks generalRead(const std::string& bytes) {
    PlistHandle root = libraryParse(bytes);
    EXPECT_NE(root.get(), nullptr);
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    std::string text(xml, length);
    plist_to_xml_free(xml);
    return SafariBookmarksReader::parse(text);
}

std::string realFile() {
    std::ifstream file(std::string(QUENDRAL_FIXTURES) + "/real/safari-Bookmarks.plist", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TEST(BinaryBookmarksReaderTest, ReadsWhatTheLibraryReadsInRealisticAndRealFiles) {
    for (std::uint64_t seed : {1, 2}) {
        bench::RealisticTree tree = bench::RealisticTree::generate(3000, seed);
        std::string bytes = bench::safariPlist(tree.reference);
        std::optional<SafariBookmarks> direct = BinaryBookmarksReader::read(bytes);
        ASSERT_TRUE(direct.has_value()) << "seed " << seed;
        EXPECT_EQ(*direct, generalRead(bytes)) << "seed " << seed;
        EXPECT_EQ(*direct, tree.reference) << "seed " << seed;
    }
    std::string real = realFile();
    std::optional<SafariBookmarks> direct = BinaryBookmarksReader::read(real);
    ASSERT_TRUE(direct.has_value());
    EXPECT_EQ(*direct, generalRead(real));
}

TEST(BinaryBookmarksReaderTest, LeavesOtherFormsToTheGeneralReader) {
    EXPECT_FALSE(BinaryBookmarksReader::read("").has_value());
    EXPECT_FALSE(BinaryBookmarksReader::read("bplist00").has_value());
    EXPECT_FALSE(BinaryBookmarksReader::read(R"(<?xml version="1.0"?><plist><dict/></plist>)").has_value());
}

// Damaged files: whatever the direct path still reads, the library reads too,
// and to the same bookmarks.
TEST(BinaryBookmarksReaderTest, ReadsADamagedFileOnlyAsTheLibraryDoes) {
    const std::string bytes = bench::safariPlist(bench::RealisticTree::generate(150, 3).reference);
    std::uint64_t state = 12345;
    auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state >> 33;
    };
    int read = 0;
    for (int round = 0; round < 600; ++round) {
        std::string damaged = bytes;
        int changes = 1 + static_cast<int>(next() % 3);
        for (int i = 0; i < changes; ++i) {
            // Half the damage in the offset table and the trailer, where it shifts whole objects.
            std::size_t tail = damaged.size() / 8;
            std::size_t at = next() % 2 == 0 ? damaged.size() - 1 - next() % tail : next() % damaged.size();
            damaged[at] = static_cast<char>(next() % 256);
        }
        std::optional<SafariBookmarks> direct = BinaryBookmarksReader::read(damaged);
        if (!direct) continue;
        ++read;
        ASSERT_NE(libraryParse(damaged).get(), nullptr) << "round " << round;
        ASSERT_EQ(*direct, generalRead(damaged)) << "round " << round;
    }
    EXPECT_GT(read, 40);
}

}  // namespace
}  // namespace quendral
