#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quendral {

// A moment in time, as the system clock gives it.
using Date = std::chrono::system_clock::time_point;

namespace dates {

// Milliseconds since 1970 as stored in bookmark trees; out-of-range values
// saturate at the ends of Date's range.
Date fromMilliseconds(double milliseconds);
double milliseconds(Date date);

// ISO 8601 internet date-time in UTC with whole seconds, e.g.
// "2025-03-14T09:15:02Z"; the fraction of a second is dropped.
std::string iso8601(Date date);
// Accepts "YYYY-MM-DDTHH:MM:SS" followed by "Z" or "+hh:mm"/"-hh:mm"; no
// fraction of a second, nothing before or after.
std::optional<Date> parseISO8601(std::string_view text);

// "yyyyMMdd'T'HHmmss.SSS" in UTC, always 19 characters, e.g.
// "20250314T091502.123"; the part below a millisecond is dropped.
std::string backupStamp(Date date);
// Exactly 19 ASCII characters in that form with a valid date and time.
std::optional<Date> parseBackupStamp(std::string_view text);

}  // namespace dates
}  // namespace quendral
