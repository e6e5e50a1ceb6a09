#include "app/coordination/localized.h"

#include <QCoreApplication>

namespace quendral {

std::string localized(const char* english) {
    return QCoreApplication::translate("Quendral", english).toStdString();
}

std::string localized(const char* english, const std::string& inserted) {
    return QCoreApplication::translate("Quendral", english).arg(QString::fromStdString(inserted)).toStdString();
}

}  // namespace quendral
