#include "app/ui/date_wording.h"

#include <QDateTime>
#include <QRegularExpression>

namespace quendral::ui::DateWording {

QDateTime local(Date date, const QTimeZone& zone) {
    auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(milliseconds, zone);
}

QString abbreviatedDateFormat(const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::LongFormat);
    // The weekday goes with the punctuation and spaces that join it to the rest.
    static const QRegularExpression weekday(QStringLiteral("^\\s*dddd[\\s,.،]*|[\\s,.،]*dddd\\s*$|dddd[\\s,.،]*"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

QString abbreviatedDate(Date date, const QLocale& locale, const QTimeZone& zone) {
    return locale.toString(local(date, zone).date(), abbreviatedDateFormat(locale));
}

QString abbreviatedDateShortTime(Date date, const QLocale& locale, const QTimeZone& zone) {
    return abbreviatedDate(date, locale, zone) + QStringLiteral(", ") + shortTime(date, locale, zone);
}

QString shortTime(Date date, const QLocale& locale, const QTimeZone& zone) {
    return locale.toString(local(date, zone).time(), QLocale::ShortFormat);
}

QString standardTime(Date date, const QLocale& locale, const QTimeZone& zone) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // The short format with seconds added after the minutes; the long one would add the zone.
    static const QRegularExpression minutes(QStringLiteral("mm"));
    format.replace(minutes, QStringLiteral("mm:ss"));
    return locale.toString(local(date, zone).time(), format);
}

QString iso8601UTC(Date date) {
    return QString::fromStdString(dates::iso8601(date));
}

}  // namespace quendral::ui::DateWording
