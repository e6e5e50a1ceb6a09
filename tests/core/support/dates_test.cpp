/*
 * Checks that dates formats and parses ISO 8601 text and compact backup stamps, and converts to
 * and from millisecond doubles, saturating at the bounds of Date.
 */
#include "core/support/dates.h"

#include <gtest/gtest.h>

namespace quendral {
namespace {

using namespace std::chrono;

// Builds a Date from seconds since 1970 plus extra milliseconds; a negative second count with
// positive milliseconds lands between two seconds.
Date at(std::int64_t seconds, std::int64_t millis = 0) {
    return Date{std::chrono::seconds{seconds} + std::chrono::milliseconds{millis}};
}

TEST(Dates, ISO8601WholeSecondsInUTC) {
    // The 987 ms is dropped, so output always shows whole seconds in UTC.
    EXPECT_EQ(dates::iso8601(at(1741943702, 987)), "2025-03-14T09:15:02Z");
    EXPECT_EQ(dates::iso8601(at(0)), "1970-01-01T00:00:00Z");
    // -1 s + 500 ms is -0.5 s, which floors to 23:59:59 on the day before the epoch rather than
    // rounding toward zero.
    EXPECT_EQ(dates::iso8601(at(-1, 500)), "1969-12-31T23:59:59Z");
}

TEST(Dates, ParsesISO8601) {
    struct Case {
        const char* text;
        std::optional<Date> expected;
    };
    // Offsets are converted to UTC, so 10:15+01:00 and 04:45-04:30 both equal 09:15Z. A date that
    // does not exist, fractional seconds, a missing or colonless offset, a space separator, 24:00,
    // second 60 and trailing text are all rejected.
    const std::vector<Case> cases = {
        {"2025-03-14T09:15:02Z", at(1741943702)},
        {"2025-03-14T10:15:02+01:00", at(1741943702)},
        {"2025-03-14T04:45:02-04:30", at(1741943702)},
        {"2024-02-29T00:00:00Z", at(1709164800)},
        {"2025-02-29T00:00:00Z", std::nullopt},
        {"2025-03-14T09:15:02.5Z", std::nullopt},
        {"2025-03-14T09:15:02", std::nullopt},
        {"2025-03-14 09:15:02Z", std::nullopt},
        {"2025-03-14T24:00:00Z", std::nullopt},
        {"2025-03-14T09:15:60Z", std::nullopt},
        {"2025-13-14T09:15:02Z", std::nullopt},
        {"2025-03-14T09:15:02+0100", std::nullopt},
        {"2025-03-14T09:15:02Zx", std::nullopt},
        {"9999-12-31T23:59:59Z", std::nullopt},  // beyond what Date holds
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(dates::parseISO8601(c.text), c.expected) << c.text;
}

TEST(Dates, BackupStamps) {
    // A stamp holds milliseconds, so the extra 999 µs is truncated. Parsing the stamp restores the
    // millisecond value exactly.
    EXPECT_EQ(dates::backupStamp(at(1741943702, 123) + microseconds(999)), "20250314T091502.123");
    EXPECT_EQ(dates::parseBackupStamp("20250314T091502.123"), at(1741943702, 123));
    // Exactly three fraction digits after a dot are required, along with an uppercase T, valid
    // calendar fields and no sign.
    for (const char* bad : {"20250314T091502.12", "20250314T091502,123", "2025031xT091502.123", "20250230T091502.123",
                            "20250314t091502.123", "20250314T246000.000", "+0250314T091502.123"}) {
        EXPECT_EQ(dates::parseBackupStamp(bad), std::nullopt) << bad;
    }
}

TEST(Dates, MillisecondsSaturate) {
    EXPECT_EQ(dates::fromMilliseconds(1741943702123.0), at(1741943702, 123));
    EXPECT_EQ(dates::milliseconds(at(1, 500)), 1500.0);
    // Values outside Date's range clamp to Date::max() or Date::min() instead of overflowing.
    EXPECT_EQ(dates::fromMilliseconds(1e300), Date::max());
    EXPECT_EQ(dates::fromMilliseconds(-1e300), Date::min());
}

}  // namespace
}  // namespace quendral
