#include "app/coordination/localized.h"

#include <QCoreApplication>

namespace quendral {

std::string localized(const char* english) {
    return QCoreApplication::translate("Quendral", english).toStdString();
}

std::string localized(const char* english, const std::string& inserted) {
    QString wording = QCoreApplication::translate("Quendral", english);
    qsizetype at = wording.indexOf(QStringLiteral("%@"));
    if (at >= 0) wording.replace(at, 2, QString::fromStdString(inserted));
    return wording.toStdString();
}

}  // namespace quendral
