#pragma once

// Property lists for the tests of the Safari reader and its property-list units.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <plist/plist.h>

namespace quendral::testing {

inline std::string plistDocument(const std::string& body) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">)" + body + "</plist>";
}

// The same property list in the binary encoding, made with the parser's own writer.
inline std::string binaryPlist(const std::string& xml) {
    plist_t root = nullptr;
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
    EXPECT_NE(root, nullptr);
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    std::string binary(bytes, length);
    std::free(bytes);
    plist_free(root);
    return binary;
}

// `bytes` with the one occurrence of `from` written over by `to`, of the same length.
inline std::string overwritten(std::string bytes, const std::string& from, const std::string& to) {
    EXPECT_EQ(from.size(), to.size());
    std::size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << "placeholder missing";
    EXPECT_EQ(bytes.find(from, at + 1), std::string::npos) << "placeholder repeated";
    if (at != std::string::npos) bytes.replace(at, from.size(), to);
    return bytes;
}

// A binary property list of `depth` arrays, each holding the next, with
// references and offsets of the given widths.
inline std::string deepBinary(uint32_t depth, int refSize = 4, int offsetSize = 8) {
    std::string bytes = "bplist00";
    std::vector<uint64_t> offsets;
    auto put = [&](uint64_t value, int size) {
        for (int i = size - 1; i >= 0; --i) {
            bytes.push_back(i < 8 ? static_cast<char>((value >> (8 * i)) & 0xFF) : '\0');
        }
    };
    for (uint32_t i = 0; i < depth; ++i) {
        offsets.push_back(bytes.size());
        bytes.push_back('\xA1');
        put(i + 1, refSize);
    }
    offsets.push_back(bytes.size());
    bytes.push_back('\xA0');
    uint64_t table = bytes.size();
    for (uint64_t offset : offsets) put(offset, offsetSize);
    bytes.append(6, '\0');
    bytes.push_back(static_cast<char>(offsetSize));
    bytes.push_back(static_cast<char>(refSize));
    put(offsets.size(), 8);
    put(0, 8);
    put(table, 8);
    return bytes;
}

}  // namespace quendral::testing
