#pragma once

#include <optional>

#include <QDate>
#include <QTime>
#include <QTimeZone>

#include "core/support/dates.h"

namespace quendral {

// The moment the clocks of `zone` show `time` on `date`: the first of two
// when the clocks went back over it, the next existing time (the moment
// they jumped) when they skipped it; nothing when neither can be found.
std::optional<Date> localMoment(QDate date, QTime time, const QTimeZone& zone);

// The end of a pause "until tomorrow morning": 08:00 of the calendar day
// after the day of `now` in `zone` (also just after midnight), or the next
// existing time that day when the clocks skip 08:00; a day skipped whole
// gives the morning of the day that follows it.
Date tomorrowMorning(Date now, const QTimeZone& zone = QTimeZone::systemTimeZone());

}  // namespace quendral
