/*
 * Wraps Qt's translation lookup and fills one placeholder.
 */
#include "app/coordination/localized.h"

#include <QCoreApplication>

#include "core/support/placeholders.h"

namespace quendral {

std::string localized(const char* english) {
    return QCoreApplication::translate("Quendral", english).toStdString();
}

std::string localized(const char* english, const std::string& inserted) {
    // Filling after translating lets a translation move the placeholder.
    return Placeholders::filled(localized(english), {inserted});
}

}  // namespace quendral
