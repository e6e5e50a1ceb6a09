#include "app/ui/plain_text.h"

#include <QLabel>
#include <QTextDocument>

namespace quendral::ui {

QString plainToolTip(const QString& text) {
    if (text.isEmpty()) return {};
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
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
