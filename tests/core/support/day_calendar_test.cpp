/*
 * Checks that DayCalendar finds the start of a local day and steps by whole calendar days in a
 * named ICU time zone, across daylight-saving changes and skipped midnights. It also checks that
 * unknown zones throw, that steps too large to compute give nullopt while in-range steps past the
 * bounds saturate, and that a system with no known zone falls back to UTC.
 */
#include "core/support/day_calendar.h"

#include <memory>

#include <gtest/gtest.h>
#include <unicode/timezone.h>

namespace quendral {
namespace {

Date utc(const char* text) {
    return *dates::parseISO8601(text);
}

TEST(DayCalendar, DaysFollowTheZoneAcrossDaylightSaving) {
    DayCalendar berlin("Europe/Berlin");
    // Berlin is UTC+1 before the switch on 2025-03-30 and UTC+2 after, so that day starts at 23:00
    // UTC the evening before and the next at 22:00 UTC.
    EXPECT_EQ(berlin.startOfDay(utc("2025-03-30T12:00:00Z")), utc("2025-03-29T23:00:00Z"));
    EXPECT_EQ(berlin.startOfDay(utc("2025-03-31T12:00:00Z")), utc("2025-03-30T22:00:00Z"));
    // 23:30 UTC is already the next day in Berlin.
    EXPECT_EQ(berlin.startOfDay(utc("2025-01-10T23:30:00Z")), utc("2025-01-10T23:00:00Z"));
    // The 23-hour day still counts as one.
    EXPECT_EQ(berlin.addingDays(utc("2025-03-30T22:00:00Z"), -1), utc("2025-03-29T23:00:00Z"));
    // 364 days from the 23-hour day ends back at 23:00 UTC, because the zone is at UTC+1 again by
    // then.
    EXPECT_EQ(berlin.addingDays(utc("2025-03-29T23:00:00Z"), 364), utc("2026-03-28T23:00:00Z"));
}

TEST(DayCalendar, SkippedMidnightStartsAtTheFirstMoment) {
    DayCalendar saoPaulo("America/Sao_Paulo");
    // São Paulo's clocks skipped from midnight to 01:00 on 2018-11-04, so the day begins at 01:00
    // local time, which is 03:00 UTC.
    EXPECT_EQ(saoPaulo.startOfDay(utc("2018-11-04T12:00:00Z")), utc("2018-11-04T03:00:00Z"));
}

TEST(DayCalendar, UnknownZonesAndHugeSteps) {
    EXPECT_THROW(DayCalendar("Mars/Olympus"), std::invalid_argument);
    // A step near INT64_MIN cannot be computed and gives nullopt. A million days back is
    // computable but earlier than Date can hold, so it clamps to Date::min().
    EXPECT_EQ(DayCalendar("UTC").addingDays(utc("2025-01-01T00:00:00Z"), INT64_MIN + 1), std::nullopt);
    EXPECT_EQ(DayCalendar("UTC").addingDays(utc("2025-01-01T00:00:00Z"), -1000000), Date::min());
    EXPECT_FALSE(DayCalendar::current().zoneID().empty());
}

TEST(DayCalendar, SystemWithoutAZoneCountsInUTC) {
    // The ICU default zone is saved and restored before any ASSERT, so a failure cannot leave
    // later tests running in the unknown zone.
    std::unique_ptr<icu::TimeZone> saved(icu::TimeZone::createDefault());
    icu::TimeZone::setDefault(icu::TimeZone::getUnknown());
    std::optional<DayCalendar> current;
    EXPECT_NO_THROW(current = DayCalendar::current());
    icu::TimeZone::setDefault(*saved);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->zoneID(), "UTC");
}

}  // namespace
}  // namespace quendral
