#pragma once

#include <QFont>
#include <QString>

#include "app/ui/color.h"

class QWidget;

namespace quendral::ui {

class WrappingLabel;

// A wrapping line of text in a colour role, named (unless `name` is null)
// for tests and views that find it.
WrappingLabel* tintedLabel(const QString& text, ColorRole colour, const char* name, QWidget* parent);
// The same in the caption font, sized from the parent's font.
WrappingLabel* captionLabel(const QString& text, ColorRole colour, const char* name, QWidget* parent);
// The same, sized from `body` (where the parent's font is another role's).
WrappingLabel* captionLabel(const QString& text, ColorRole colour, const char* name, QWidget* parent,
                            const QFont& body);

}  // namespace quendral::ui
