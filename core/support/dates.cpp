#include "core/support/dates.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace quendral::dates {
namespace {

using namespace std::chrono;

// Reads `count` ASCII digits at `position`; nothing when any is not a digit.
std::optional<int> digits(std::string_view text, std::size_t position, std::size_t count) {
    if (position + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = position; i < position + count; ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

struct Civil {
    int year, month, day, hour, minute, second, millisecond;
};

Civil civil(Date date) {
    auto milli = floor<std::chrono::milliseconds>(date);
    auto midnight = floor<days>(milli);
    year_month_day ymd{midnight};
    hh_mm_ss<std::chrono::milliseconds> time{milli - midnight};
    return {static_cast<int>(ymd.year()),
            static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day())),
            static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()),
            static_cast<int>(time.seconds().count()),
            static_cast<int>(time.subseconds().count())};
}

// The moment of a civil UTC date and time; nothing when a field is out of range.
std::optional<Date> moment(const Civil& c) {
    year_month_day ymd{year{c.year}, month{static_cast<unsigned>(c.month)},
                       day{static_cast<unsigned>(c.day)}};
    if (!ymd.ok() || c.hour > 23 || c.minute > 59 || c.second > 59) return std::nullopt;
    sys_time<std::chrono::milliseconds> time = sys_days{ymd} + hours{c.hour} + minutes{c.minute} +
                                               seconds{c.second} + std::chrono::milliseconds{c.millisecond};
    // Date counts finer units over a shorter span than four-digit years reach.
    if (time < ceil<std::chrono::milliseconds>(Date::min()) ||
        time > floor<std::chrono::milliseconds>(Date::max())) {
        return std::nullopt;
    }
    return time_point_cast<Date::duration>(time);
}

}  // namespace

Date fromMilliseconds(double value) {
    using Ticks = Date::duration;
    constexpr std::int64_t perMillisecond = Ticks::period::den / 1000;
    // Doubles reach far beyond Date's range; clamp rather than overflow.
    constexpr double limit = static_cast<double>(std::numeric_limits<Ticks::rep>::max() / perMillisecond);
    if (std::isnan(value)) return Date{};
    if (value >= limit) return Date::max();
    if (value <= -limit) return Date::min();
    // Whole milliseconds exactly, then the fraction, so no precision is lost.
    double whole = std::floor(value);
    auto fraction = static_cast<Ticks::rep>(std::llround((value - whole) * perMillisecond));
    return Date{Ticks{static_cast<Ticks::rep>(whole) * perMillisecond + fraction}};
}

double milliseconds(Date date) {
    return duration<double, std::milli>(date.time_since_epoch()).count();
}

std::string iso8601(Date date) {
    Civil c = civil(date);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", c.year, c.month, c.day,
                  c.hour, c.minute, c.second);
    return buffer;
}

std::optional<Date> parseISO8601(std::string_view text) {
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    std::string_view zone = text.substr(19);
    int offsetMinutes = 0;
    if (zone != "Z") {
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') return std::nullopt;
        auto zoneHours = digits(zone, 1, 2), zoneMinutes = digits(zone, 4, 2);
        if (!zoneHours || !zoneMinutes || *zoneHours > 23 || *zoneMinutes > 59) return std::nullopt;
        offsetMinutes = (*zoneHours * 60 + *zoneMinutes) * (zone[0] == '-' ? -1 : 1);
    }
    auto local = moment({*year, *month, *day, *hour, *minute, *second, 0});
    if (!local) return std::nullopt;
    return *local - minutes{offsetMinutes};
}

std::string backupStamp(Date date) {
    Civil c = civil(date);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02dT%02d%02d%02d.%03d", c.year, c.month, c.day,
                  c.hour, c.minute, c.second, c.millisecond);
    return buffer;
}

std::optional<Date> parseBackupStamp(std::string_view text) {
    if (text.size() != 19 || text[8] != 'T' || text[15] != '.') return std::nullopt;
    auto year = digits(text, 0, 4), month = digits(text, 4, 2), day = digits(text, 6, 2);
    auto hour = digits(text, 9, 2), minute = digits(text, 11, 2), second = digits(text, 13, 2);
    auto milli = digits(text, 16, 3);
    if (!year || !month || !day || !hour || !minute || !second || !milli) return std::nullopt;
    return moment({*year, *month, *day, *hour, *minute, *second, *milli});
}

}  // namespace quendral::dates
