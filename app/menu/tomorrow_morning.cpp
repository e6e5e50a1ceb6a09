/*
 * Turns a wall-clock date and time in a zone into a moment, coping with times that repeat or are
 * skipped at offset changes. localMoment tests every offset the zone uses within two days of that
 * time. tomorrowMorning uses it twice: once for the next midnight and once for 08:00.
 */
#include "app/menu/tomorrow_morning.h"

#include <algorithm>
#include <set>

#include <QDateTime>

#include "app/ui/date_wording.h"

namespace quendral {
namespace {

using std::chrono::milliseconds;

constexpr qint64 twoDays = 2 * 24 * 3600 * 1000LL;

QDateTime utcAt(qint64 milliseconds) {
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

int offsetAt(const QTimeZone& zone, qint64 milliseconds) {
    return zone.offsetFromUtc(utcAt(milliseconds));
}

Date dateAt(qint64 milliseconds) {
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::milliseconds(milliseconds)));
}

}  // namespace

std::optional<Date> localMoment(QDate date, QTime time, const QTimeZone& zone) {
    if (!date.isValid() || !time.isValid() || !zone.isValid()) return std::nullopt;
    // The wall-clock time counted as if it were UTC.
    qint64 wall = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    QTimeZone::OffsetDataList transitions = zone.transitions(utcAt(wall - twoDays), utcAt(wall + twoDays));

    // Candidate offsets are the one in force two days before plus each transition's offset in the
    // window; a std::set drops duplicates.
    std::set<int> offsets{offsetAt(zone, wall - twoDays)};
    for (const QTimeZone::OffsetData& transition : transitions) offsets.insert(transition.offsetFromUtc);
    std::optional<qint64> first;
    for (int offset : offsets) {
        qint64 moment = wall - offset * 1000LL;
        // A candidate is kept only if the zone really has that offset at the resulting moment, and
        // the earliest kept one wins. For example, 02:30 on a night the clocks go back from +2h to
        // +1h gives 00:30 and 01:30 UTC, and 00:30 is chosen.
        if (offsetAt(zone, moment) == offset && (!first || moment < *first)) first = moment;
    }
    if (first) return dateAt(*first);

    // Skipped: the clocks jumped from before the time to after it.
    for (const QTimeZone::OffsetData& transition : transitions) {
        qint64 at = transition.atUtc.toMSecsSinceEpoch();
        // before and after are the wall clocks just before and at the transition. For a jump from
        // 02:00 to 03:00, a wall time of 02:30 lies in [02:00, 03:00), so the jump moment is
        // returned.
        qint64 before = at + offsetAt(zone, at - 1) * 1000LL;
        qint64 after = at + transition.offsetFromUtc * 1000LL;
        if (before <= wall && wall < after) return dateAt(at);
    }
    return std::nullopt;
}

Date tomorrowMorning(Date now, const QTimeZone& zone) {
    QDate today = ui::DateWording::local(now, zone).date();
    std::optional<Date> tomorrow = localMoment(today.addDays(1), QTime(0, 0), zone);
    // Without a findable midnight, the fallback is 24 hours after `now`.
    Date dayAfter = tomorrow ? *tomorrow : now + std::chrono::seconds(86400);
    // The day whose morning it is: tomorrow, or the day after a day skipped whole.
    QDate morningDay = ui::DateWording::local(dayAfter, zone).date();
    std::optional<Date> morning = localMoment(morningDay, QTime(8, 0), zone);
    return morning ? *morning : dayAfter;
}

}  // namespace quendral
