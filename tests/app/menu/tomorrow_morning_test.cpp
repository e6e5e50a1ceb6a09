/*
 * Checks that tomorrowMorning gives 08:00 local time on the next calendar day in a given zone.
 * When 08:00 is skipped it takes the next existing time, and when 08:00 repeats it takes the first
 * occurrence. Also checks that localMoment maps a local date and time to an instant under the same
 * rules, and returns nullopt for an invalid date. Every instant is written in UTC through utc().
 */
#include "app/menu/tomorrow_morning.h"

#include <gtest/gtest.h>

namespace quendral {
namespace {

using namespace std::chrono;

Date utc(int year, unsigned month, unsigned day, int hour, int minute) {
    // Builds an instant from civil UTC fields. An invalid date such as February 30 is not rejected
    // here.
    return sys_days{std::chrono::year{year} / month / day} + hours(hour) + minutes(minute);
}

// Clocks go forward from 08:00 to 09:00 on the last Sunday of March and back
// from 09:00 to 08:00 on the last Sunday of October (UTC+1, UTC+2 in summer).
constexpr const char* morningShifts = "XST-1XDT,M3.5.0/8,M10.5.0/9";

TEST(TomorrowMorningTest, EightOClockOfTheNextCalendarDayOrTheNextExistingTime) {
    struct Case {
        const char* name;
        const char* zone;
        Date now;
        Date expected;
    };
    const Case cases[] = {
        {"a minute before midnight", "UTC", utc(2025, 3, 14, 23, 59), utc(2025, 3, 15, 8, 0)},
        {"a minute after midnight: not the same morning", "UTC", utc(2025, 3, 14, 0, 1), utc(2025, 3, 15, 8, 0)},
        {"at eight: the next day's eight", "UTC", utc(2025, 3, 14, 8, 0), utc(2025, 3, 15, 8, 0)},
        {"the local day, not the UTC one", "America/New_York", utc(2025, 3, 15, 2, 0) /* 22:00 on the 14th */,
         utc(2025, 3, 15, 12, 0)},
        {"the day the clocks skip midnight", "America/Santiago", utc(2024, 9, 8, 3, 59) /* 23:59 on the 7th, -4 */,
         utc(2024, 9, 8, 11, 0) /* 08:00, -3 */},
        {"on the day whose midnight was skipped", "America/Santiago", utc(2024, 9, 8, 13, 0),
         utc(2024, 9, 9, 11, 0)},
        {"the day before the clocks skip midnight", "America/Santiago", utc(2024, 9, 6, 16, 0),
         utc(2024, 9, 7, 12, 0)},
        {"eight o'clock skipped: nine, the next existing time", morningShifts, utc(2024, 3, 30, 11, 0),
         utc(2024, 3, 31, 7, 0)},
        {"eight o'clock twice: the first", morningShifts, utc(2024, 10, 26, 10, 0), utc(2024, 10, 27, 6, 0)},
        {"a whole day skipped: the morning after it", "Pacific/Apia", utc(2011, 12, 29, 22, 0) /* noon on the 29th */,
         utc(2011, 12, 30, 18, 0) /* 08:00 on the 31st, +14 */},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        QTimeZone zone{QByteArray(testCase.zone)};
        // An unknown zone id would yield an invalid zone, so this stops the case rather than
        // comparing against wrong offsets.
        ASSERT_TRUE(zone.isValid());
        // Comparing ISO 8601 texts makes a mismatch print as readable times.
        EXPECT_EQ(dates::iso8601(tomorrowMorning(testCase.now, zone)), dates::iso8601(testCase.expected));
    }
}

TEST(TomorrowMorningTest, ALocalMomentIsTheFirstOccurrenceOrTheJumpOverASkippedTime) {
    QTimeZone zone{QByteArray(morningShifts)};
    // 08:30 falls in the skipped hour, so it maps to the jump itself, the same instant as 09:00
    // (07:00 UTC).
    EXPECT_EQ(localMoment(QDate(2024, 3, 31), QTime(8, 30), zone), utc(2024, 3, 31, 7, 0));
    EXPECT_EQ(localMoment(QDate(2024, 3, 31), QTime(9, 0), zone), utc(2024, 3, 31, 7, 0));
    // 07:59 still uses UTC+1, so it is 06:59 UTC, one minute before the jump.
    EXPECT_EQ(localMoment(QDate(2024, 3, 31), QTime(7, 59), zone), utc(2024, 3, 31, 6, 59));
    // 08:30 occurs twice. The first occurrence, at UTC+2, is 06:30 UTC.
    EXPECT_EQ(localMoment(QDate(2024, 10, 27), QTime(8, 30), zone), utc(2024, 10, 27, 6, 30));
    // 09:00 exists only once, after the clocks went back, so at UTC+1 it is 08:00 UTC.
    EXPECT_EQ(localMoment(QDate(2024, 10, 27), QTime(9, 0), zone), utc(2024, 10, 27, 8, 0));
    EXPECT_EQ(localMoment(QDate(), QTime(8, 0), zone), std::nullopt);
}

}  // namespace
}  // namespace quendral
