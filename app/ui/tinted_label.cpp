/*
 * Creates a WrappingLabel under parent, names it when a name is given, and gives it a Tint of the
 * colour role and 1.0. The caption variants then set the caption font derived from a body font.
 */
#include "app/ui/tinted_label.h"

#include "app/ui/font_role.h"
#include "app/ui/wrapping_label.h"

namespace quendral::ui {

WrappingLabel* tintedLabel(const QString& text, ColorRole colour, const char* name, QWidget* parent) {
    auto* label = new WrappingLabel(text, parent);
    if (name != nullptr) label->setObjectName(QString::fromLatin1(name));
    label->setTint({colour, 1.0});
    return label;
}

WrappingLabel* captionLabel(const QString& text, ColorRole colour, const char* name, QWidget* parent) {
    // Reads parent's font, so parent must not be null here.
    return captionLabel(text, colour, name, parent, parent->font());
}

WrappingLabel* captionLabel(const QString& text, ColorRole colour, const char* name, QWidget* parent,
                            const QFont& body) {
    WrappingLabel* label = tintedLabel(text, colour, name, parent);
    label->setFont(font(FontRole::caption, body));
    return label;
}

}  // namespace quendral::ui
