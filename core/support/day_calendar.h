#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/support/dates.h"

namespace quendral {

// The Gregorian calendar of one time zone, for rules that count local days
// (a day of 23 or 25 hours is still one day).
class DayCalendar {
public:
    // The user's time zone as the system reports it; UTC when it reports none.
    static DayCalendar current();
    // An IANA zone such as "Europe/Berlin"; an unknown id throws std::invalid_argument.
    explicit DayCalendar(std::string_view zoneID);

    const std::string& zoneID() const { return zoneID_; }

    // The first moment of the local day holding `date`; nothing when the
    // calendar cannot compute it.
    std::optional<Date> startOfDay(Date date) const;
    // The same wall-clock time `days` local days later (earlier when negative).
    std::optional<Date> addingDays(Date date, std::int64_t days) const;

    friend bool operator==(const DayCalendar&, const DayCalendar&) = default;

private:
    std::string zoneID_;
};

}  // namespace quendral
