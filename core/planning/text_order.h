#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quendral {

// The first eight bytes of a text read as one number, shorter texts padded
// with zeros: texts in plain byte order have their prefixes in order too.
inline std::uint64_t textPrefix(std::string_view text) {
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        prefix = (prefix << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0U);
    }
    return prefix;
}

// The positions 0 to count - 1 in the plain byte order of their texts (the
// order std::string compares in), equal texts by position. Each position is
// sorted by its text's prefix, and only where those agree are the texts
// themselves compared: a million ids sort without a million scattered reads
// per level of the sort. With `prefixes`, it receives the prefixes in that order.
template <typename TextOf>
std::vector<std::uint32_t> orderedByText(std::size_t count, TextOf&& textOf,
                                         std::vector<std::uint64_t>* prefixes = nullptr) {
    struct Entry {
        std::uint64_t prefix;
        std::uint32_t position;
    };
    std::vector<Entry> entries;
    entries.reserve(count);
    for (std::size_t position = 0; position < count; ++position) {
        entries.push_back({textPrefix(textOf(static_cast<std::uint32_t>(position))), static_cast<std::uint32_t>(position)});
    }
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        int order = textOf(a.position).compare(textOf(b.position));
        return order != 0 ? order < 0 : a.position < b.position;
    });
    std::vector<std::uint32_t> result;
    result.reserve(count);
    for (const Entry& entry : entries) result.push_back(entry.position);
    if (prefixes != nullptr) {
        prefixes->clear();
        prefixes->reserve(count);
        for (const Entry& entry : entries) prefixes->push_back(entry.prefix);
    }
    return result;
}

}  // namespace quendral
