/*
 * Creates named push buttons whose text keeps its ampersands; auto-default is off, so focusing one
 * does not make Return press it.
 */
#include "app/ui/push_button.h"

#include <QPushButton>

#include "app/ui/plain_text.h"
#include "app/ui/texts.h"

namespace quendral::ui {

QPushButton* pushButton(const char* key, const char* name, QWidget* parent) {
    return pushButton(text(key), name, parent);
}

QPushButton* pushButton(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(buttonText(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

}  // namespace quendral::ui
