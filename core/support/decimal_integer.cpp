/*
 * Parses a signed 64-bit decimal by stripping at most one sign, reading the digits as an unsigned
 * magnitude with from_chars, and then checking that magnitude against the int64 range for that
 * sign.
 */
#include "core/support/decimal_integer.h"

#include <charconv>
#include <limits>

namespace quendral {

std::optional<std::int64_t> decimalInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t magnitude = 0;
    // For an unsigned type, from_chars takes no sign and stops at the first non-digit. Requiring
    // end to reach the text's end rejects "12a", "--5" and " 5".
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!negative) {
        if (magnitude > largest) return std::nullopt;
        return static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > largest + 1) return std::nullopt;
    // The magnitude of -9223372036854775808 is largest + 1, which int64 cannot hold before
    // negation, so it maps straight to min.
    return magnitude == largest + 1 ? std::numeric_limits<std::int64_t>::min()
                                    : -static_cast<std::int64_t>(magnitude);
}

}  // namespace quendral
