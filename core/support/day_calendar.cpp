/*
 * DayCalendar keeps only a zone id, and each query builds a fresh ICU Gregorian calendar in that
 * zone, sets it to the given moment, changes its fields or adds days, and reads the moment back.
 * Every ICU failure during a query becomes an empty optional. Only the constructor throws, and
 * only for an id ICU does not know. Wall times that a clock change skips or repeats resolve to
 * their earliest valid moment.
 */
#include "core/support/day_calendar.h"

#include <limits>
#include <memory>
#include <stdexcept>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace quendral {
namespace {

// Returns a calendar owned by the caller, or nullptr when ICU reports a failure while building it
// or while setting its time, which is given in milliseconds since 1970.
std::unique_ptr<icu::Calendar> calendarIn(const std::string& zoneID, Date date) {
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneID)), status);
    if (U_FAILURE(status)) return nullptr;
    // Where midnight is skipped or repeated, the day starts at its first moment.
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    calendar->setTime(dates::milliseconds(date), status);
    if (U_FAILURE(status)) return nullptr;
    return calendar;
}

std::optional<Date> timeOf(const icu::Calendar& calendar) {
    UErrorCode status = U_ZERO_ERROR;
    UDate time = calendar.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return dates::fromMilliseconds(time);
}

}  // namespace

DayCalendar DayCalendar::current() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    zone->getID(id);
    std::string zoneID;
    id.toUTF8String(zoneID);
    // A system without a known zone (no /etc/localtime, a bad TZ) counts days in UTC.
    if (*zone == icu::TimeZone::getUnknown()) return DayCalendar("UTC");
    return DayCalendar(zoneID);
}

DayCalendar::DayCalendar(std::string_view zoneID) : zoneID_(zoneID) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneID_)));
    // An id that ICU does not know yields its unknown zone, so comparing with getUnknown detects
    // it. The zone is not kept: calendarIn builds it again for each query.
    if (*zone == icu::TimeZone::getUnknown()) {
        throw std::invalid_argument("unknown time zone: " + zoneID_);
    }
}

std::optional<Date> DayCalendar::startOfDay(Date date) const {
    auto calendar = calendarIn(zoneID_, date);
    if (!calendar) return std::nullopt;
    // Zeroing the time fields asks for local midnight. In a zone whose clock jumps from 00:00 to
    // 01:00, the skipped-time option turns this into 01:00.
    for (auto field : {UCAL_HOUR_OF_DAY, UCAL_MINUTE, UCAL_SECOND, UCAL_MILLISECOND}) calendar->set(field, 0);
    return timeOf(*calendar);
}

std::optional<Date> DayCalendar::addingDays(Date date, std::int64_t days) const {
    // ICU's add takes an int32_t, so a count outside that range gives nothing rather than being
    // cut down by the cast below.
    if (days < std::numeric_limits<int32_t>::min() || days > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    auto calendar = calendarIn(zoneID_, date);
    if (!calendar) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // Adding to the day field keeps the wall-clock time, so crossing a 23-hour day moves the
    // moment by 23 real hours.
    calendar->add(UCAL_DATE, static_cast<int32_t>(days), status);
    if (U_FAILURE(status)) return std::nullopt;
    return timeOf(*calendar);
}

}  // namespace quendral
