#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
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
// order std::string compares in), equal texts by position. The positions
// are put in the order of their texts' prefixes by a radix sort, a byte a
// pass from the last, each pass keeping the order of the one before: no
// comparison reads a text, and every pass reads and writes its table in
// order, however large. Only where prefixes agree are the texts themselves
// compared. With `prefixes`, it receives the prefixes in that order.
template <typename TextOf>
std::vector<std::uint32_t> orderedByText(std::size_t count, TextOf&& textOf,
                                         std::vector<std::uint64_t>* prefixes = nullptr) {
    struct Entry {
        std::uint64_t prefix;
        std::uint32_t position;
    };
    constexpr int bytes = 8;
    std::vector<Entry> entries;
    entries.reserve(count);
    // How many prefixes hold each value at each byte, counted in one pass.
    std::vector<std::array<std::size_t, 256>> counts(bytes, std::array<std::size_t, 256>{});
    for (std::size_t position = 0; position < count; ++position) {
        std::uint64_t prefix = textPrefix(textOf(static_cast<std::uint32_t>(position)));
        entries.push_back({prefix, static_cast<std::uint32_t>(position)});
        for (int byte = 0; byte < bytes; ++byte) ++counts[byte][(prefix >> (8 * byte)) & 0xFF];
    }
    std::vector<Entry> sorted(count);
    for (int byte = 0; byte < bytes; ++byte) {
        std::array<std::size_t, 256>& starts = counts[byte];
        // A byte every prefix shares leaves the order as it is.
        if (std::find(starts.begin(), starts.end(), count) != starts.end()) continue;
        std::size_t start = 0;
        for (std::size_t& value : starts) start += std::exchange(value, start);
        for (const Entry& entry : entries) sorted[starts[(entry.prefix >> (8 * byte)) & 0xFF]++] = entry;
        entries.swap(sorted);
    }
    sorted = {};
    // Equal prefixes stand together, by position: their texts decide.
    for (std::size_t first = 0; first < count;) {
        std::size_t last = first + 1;
        while (last < count && entries[last].prefix == entries[first].prefix) ++last;
        if (last - first > 1) {
            std::stable_sort(entries.begin() + static_cast<std::ptrdiff_t>(first),
                             entries.begin() + static_cast<std::ptrdiff_t>(last), [&](const Entry& a, const Entry& b) {
                                 return textOf(a.position) < textOf(b.position);
                             });
        }
        first = last;
    }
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
