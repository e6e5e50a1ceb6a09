#include "app/ui/texts.h"

#include <QCoreApplication>

namespace quendral::ui {

QString text(const char* key, std::initializer_list<long long> counts) {
    return withCounts(QCoreApplication::translate("Quendral", key), counts);
}

QString verbatim(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString withCounts(QString wording, std::initializer_list<long long> counts) {
    static constexpr QStringView placeholder = u"%lld";
    qsizetype from = 0;
    for (long long count : counts) {
        qsizetype at = wording.indexOf(placeholder, from);
        if (at < 0) break;
        QString number = QString::number(count);
        wording.replace(at, placeholder.size(), number);
        // A count is never read again as a placeholder.
        from = at + number.size();
    }
    return wording;
}

}  // namespace quendral::ui
