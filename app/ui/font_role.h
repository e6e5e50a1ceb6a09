#pragma once

#include <QFont>

namespace quendral::ui {

// The fonts views name by their role, sized from the application's font
// (the body), as the desktop's text settings make it.
enum class FontRole { title2, title3, headline, subheadline, body, callout, caption };

QFont font(FontRole role, const QFont& body);
// The same from the application's font.
QFont font(FontRole role);

}  // namespace quendral::ui
