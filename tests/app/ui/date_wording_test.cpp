/*
 * Tests DateWording's formatting of a system-clock time point for a given locale and time zone: an
 * abbreviated date, short and standard times, and an ISO 8601 form that ignores both locale and
 * zone. Instants are built in UTC with at() and then worded in a chosen zone, so the same instant
 * can fall on another hour or day. Table cases run one locale at a time under SCOPED_TRACE, so a
 * failure names its locale.
 */
#include "app/ui/date_wording.h"

#include <gtest/gtest.h>

namespace quendral::ui {
namespace {

using namespace std::chrono;

// sys_days counts in UTC, so the instant does not depend on the machine's own zone. The seconds
// default to zero.
Date at(int year, unsigned month, unsigned day, int hour, int minute, int second = 0) {
    return sys_days{std::chrono::year{year} / month / day} + hours(hour) + minutes(minute) + seconds(second);
}

// A file-level locale shared by the tests and the tables below.
const QLocale english(QLocale::English, QLocale::UnitedStates);

TEST(DateWordingTest, AbbreviatedDateAndShortTimeInTheLocaleAndZone) {
    QTimeZone utc("UTC");
    QTimeZone newYork("America/New_York");
    Date date = at(2025, 3, 14, 9, 15, 2);

    EXPECT_EQ(DateWording::abbreviatedDateShortTime(date, english, utc), QStringLiteral("Mar 14, 2025, 9:15 AM"));
    // At this instant New York is four hours behind UTC, so 9:15 UTC is worded as 5:15 AM.
    EXPECT_EQ(DateWording::shortTime(date, english, newYork), QStringLiteral("5:15 AM"));
    EXPECT_EQ(DateWording::standardTime(date, english, utc), QStringLiteral("9:15:02 AM"));
    // Always UTC with a trailing Z, whatever locale or zone the other calls use.
    EXPECT_EQ(DateWording::iso8601UTC(date), QStringLiteral("2025-03-14T09:15:02Z"));
    // Just after midnight in UTC is still the day before in New York.
    EXPECT_EQ(DateWording::abbreviatedDate(at(2025, 3, 15, 1, 0), english, newYork), QStringLiteral("Mar 14, 2025"));

    QLocale german(QLocale::German, QLocale::Germany);
    // The German short time uses a 24-hour clock with a leading zero and no AM or PM.
    EXPECT_EQ(DateWording::shortTime(date, german, utc), QStringLiteral("09:15"));
}

TEST(DateWordingTest, ShortTimesHaveHoursAndMinutesAndStandardTimesTheSecondsOnce) {
    struct Case {
        QLocale locale;
        const char* dateAndShortTime;
        const char* standardTime;
    };
    // The C locale's short time format has the seconds already.
    const Case cases[] = {
        {english, "Mar 14, 2025, 9:15 AM", "9:15:02 AM"},
        {QLocale(QLocale::German, QLocale::Germany), "14. März 2025, 09:15", "09:15:02"},
        {QLocale::c(), "14 Mar 2025, 09:15", "09:15:02"},
    };
    QTimeZone utc("UTC");
    Date date = at(2025, 3, 14, 9, 15, 2);
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.locale.name().toStdString());
        // Date and time are joined with a comma and a space in every locale listed.
        EXPECT_EQ(DateWording::abbreviatedDateShortTime(date, testCase.locale, utc),
                  QString::fromUtf8(testCase.dateAndShortTime));
        EXPECT_EQ(DateWording::standardTime(date, testCase.locale, utc), QString::fromUtf8(testCase.standardTime));
    }
}

TEST(DateWordingTest, TheAbbreviatedDateDropsTheWeekdayAndShortensTheMonth) {
    struct Case {
        QLocale locale;
        const char* expected;
    };
    const Case cases[] = {
        {english, "MMM d, yyyy"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "d MMM yyyy"},
        {QLocale(QLocale::German, QLocale::Germany), "d. MMM yyyy"},
        {QLocale(QLocale::French, QLocale::France), "d MMM yyyy"},
        {QLocale::c(), "d MMM yyyy"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.locale.name().toStdString());
        // abbreviatedDateFormat returns a Qt format pattern, not a worded date: MMM is the short
        // month name, and no weekday field appears.
        EXPECT_EQ(DateWording::abbreviatedDateFormat(testCase.locale), QString::fromUtf8(testCase.expected));
    }
}

}  // namespace
}  // namespace quendral::ui
