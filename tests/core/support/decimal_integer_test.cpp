/*
 * Checks that decimalInteger accepts exactly an optional single sign followed by ASCII digits
 * whose value fits in int64_t, and yields nullopt otherwise.
 */
#include "core/support/decimal_integer.h"

#include <limits>

#include <gtest/gtest.h>

namespace quendral {
namespace {

struct Reading {
    const char* text;
    std::optional<std::int64_t> value;
};

TEST(DecimalInteger, ReadsSignedDigitsWithinSixtyFourBits) {
    // Both int64_t limits are read exactly, and one past either side overflows to nullopt. Leading
    // zeros are allowed, but surrounding spaces, a second sign, hex prefixes and non-ASCII digits
    // are not.
    const Reading cases[] = {
        {"0", 0},
        {"42", 42},
        {"+7", 7},
        {"-7", -7},
        {"007", 7},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"--1", std::nullopt},
        {"+-1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1a", std::nullopt},
        {"0x10", std::nullopt},
        {"\xEF\xBC\x91", std::nullopt},  // a fullwidth digit
    };
    for (const Reading& reading : cases) {
        EXPECT_EQ(decimalInteger(reading.text), reading.value) << '"' << reading.text << '"';
    }
}

}  // namespace
}  // namespace quendral
