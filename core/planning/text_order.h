#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quendral {

// The positions 0 to count - 1 in the plain byte order of their texts (the
// order std::string compares in), equal texts by position. Each position is
// sorted by the first eight bytes of its text, read as one number, and only
// where those agree are the texts themselves compared: a million ids sort
// without a million scattered reads per level of the sort.
template <typename TextOf>
std::vector<std::uint32_t> orderedByText(std::size_t count, TextOf&& textOf) {
    struct Entry {
        std::uint64_t prefix;
        std::uint32_t position;
    };
    std::vector<Entry> entries;
    entries.reserve(count);
    for (std::size_t position = 0; position < count; ++position) {
        std::string_view text = textOf(static_cast<std::uint32_t>(position));
        std::uint64_t prefix = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            prefix = (prefix << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0U);
        }
        entries.push_back({prefix, static_cast<std::uint32_t>(position)});
    }
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        int order = textOf(a.position).compare(textOf(b.position));
        return order != 0 ? order < 0 : a.position < b.position;
    });
    std::vector<std::uint32_t> result;
    result.reserve(count);
    for (const Entry& entry : entries) result.push_back(entry.position);
    return result;
}

}  // namespace quendral
