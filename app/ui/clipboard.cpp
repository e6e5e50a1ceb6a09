/*
 * Puts text on the application's clipboard.
 */
#include "app/ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace quendral::ui {

void QtClipboard::setText(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

}  // namespace quendral::ui
