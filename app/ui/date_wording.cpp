#include "app/ui/date_wording.h"

#include <QDateTime>
#include <QRegularExpression>

namespace quendral::ui::DateWording {
namespace {

// The seconds of a time format with the separator before them.
const QRegularExpression& secondsField() {
    static const QRegularExpression seconds(QStringLiteral("[:.]s{1,2}(?!s)"));
    return seconds;
}

}  // namespace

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
    return locale.toString(local(date, zone).time(), shortTimeFormat(locale));
}

QString standardTime(Date date, const QLocale& locale, const QTimeZone& zone) {
    return locale.toString(local(date, zone).time(), standardTimeFormat(locale));
}

QString shortTimeFormat(const QLocale& locale) {
    // Some locales' short format has the seconds already (the C locale's "HH:mm:ss").
    return locale.timeFormat(QLocale::ShortFormat).remove(secondsField());
}

QString standardTimeFormat(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // The short format with seconds after the minutes, unless it has them;
    // the long one would add the zone.
    if (!format.contains(secondsField())) format.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
    return format;
}

QString iso8601UTC(Date date) {
    return QString::fromStdString(dates::iso8601(date));
}

}  // namespace quendral::ui::DateWording
