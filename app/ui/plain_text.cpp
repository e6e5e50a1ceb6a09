#include "app/ui/plain_text.h"

#include <QLabel>

namespace quendral::ui {

QString plainToolTip(const QString& text) {
    if (text.isEmpty()) return {};
    // Escaped, its spaces and line breaks kept, and still wrapping when long.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString buttonText(const QString& text) {
    QString doubled = text;
    return doubled.replace(QStringLiteral("&"), QStringLiteral("&&"));
}

void setPlainText(QLabel& label, const QString& text) {
    label.setTextFormat(Qt::PlainText);
    label.setText(text);
}

}  // namespace quendral::ui
