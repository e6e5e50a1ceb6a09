/*
 * Draws one line of plain text in a tint, shortened in the middle to fit its width. The size hint
 * asks for the whole text, while the minimum is only "M…M", so layouts can narrow it.
 */
#include "app/ui/elided_label.h"

#include <QEvent>
#include <QPainter>

#include "app/ui/plain_text.h"

namespace quendral::ui {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setText(text);
}

void ElidedLabel::setText(const QString& text) {
    // An empty text is always applied, even when unchanged; any other repeat is ignored.
    if (text == text_ && !text.isEmpty()) return;
    text_ = text;
    setToolTip(plainToolTip(text_));
    setAccessibleName(text_);
    updateGeometry();
    update();
}

void ElidedLabel::setTint(Tint tint) {
    if (tint == tint_) return;
    tint_ = tint;
    update();
}

QString ElidedLabel::shownText() const {
    QString oneLine = text_;
    // Line breaks become spaces so that text with several lines still draws on one.
    oneLine.replace(u'\n', u' ');
    return fontMetrics().elidedText(oneLine, Qt::ElideMiddle, width());
}

QSize ElidedLabel::sizeHint() const {
    // One pixel of slack beyond the text's advance.
    return {fontMetrics().horizontalAdvance(text_) + 1, fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(QStringLiteral("M…M")), fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(resolve(tint_, palette()));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

void ElidedLabel::changeEvent(QEvent* event) {
    // A font change alters both the size hints and the drawing; a palette change alters only the
    // drawing.
    if (event->type() == QEvent::FontChange) updateGeometry();
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) update();
    QWidget::changeEvent(event);
}

}  // namespace quendral::ui
