#pragma once

#include <QLocale>
#include <QTimeZone>

namespace quendral {

// How dates are worded: the user's locale and time zone by default.
struct DateStyle {
    QLocale locale;
    QTimeZone zone = QTimeZone::systemTimeZone();
};

}  // namespace quendral
