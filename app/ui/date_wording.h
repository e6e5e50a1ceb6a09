#pragma once

#include <QLocale>
#include <QString>
#include <QTimeZone>

#include "core/support/dates.h"

class QDateTime;

namespace quendral::ui::DateWording {

// Dates as the user reads them, in a locale and a time zone (the user's by
// default).

// The moment as a local date and time in `zone`.
QDateTime local(Date date, const QTimeZone& zone = QTimeZone::systemTimeZone());

// The locale's abbreviated date ("Mar 14, 2025") and its short time
// ("9:15 AM"), joined by ", ".
QString abbreviatedDateShortTime(Date date, const QLocale& locale = QLocale(),
                                 const QTimeZone& zone = QTimeZone::systemTimeZone());
// The locale's abbreviated date alone.
QString abbreviatedDate(Date date, const QLocale& locale = QLocale(),
                        const QTimeZone& zone = QTimeZone::systemTimeZone());
// Hours and minutes in the locale's short time style.
QString shortTime(Date date, const QLocale& locale = QLocale(), const QTimeZone& zone = QTimeZone::systemTimeZone());
// Hours, minutes and seconds in the locale's style, without the zone.
QString standardTime(Date date, const QLocale& locale = QLocale(),
                     const QTimeZone& zone = QTimeZone::systemTimeZone());
// ISO 8601 in UTC with whole seconds: "2025-03-14T09:15:02Z".
QString iso8601UTC(Date date);

// The locale's short time format with hours and minutes only.
QString shortTimeFormat(const QLocale& locale);
// The locale's short time format with seconds, once.
QString standardTimeFormat(const QLocale& locale);

// The locale's long date format without the weekday and with abbreviated
// month names ("dddd, MMMM d, yyyy" gives "MMMM d, yyyy" gives "MMM d, yyyy").
QString abbreviatedDateFormat(const QLocale& locale);

}  // namespace quendral::ui::DateWording
