/*
 * Paints plain text wrapped to the widget's width and reports a height that fits every wrapped
 * line. One routine, layOut, breaks the text into lines for a given width and adds up their
 * heights. heightForWidth calls it to size the widget, and paintEvent calls it again at the
 * current width to draw, so the size and the drawing agree. Text and font changes ask the layout
 * for new geometry and repaint; a palette change only repaints.
 */
#include "app/ui/wrapping_label.h"

#include <cmath>

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

namespace quendral::ui {

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text_);
}

void WrappingLabel::setText(const QString& text) {
    // Setting the same text does nothing, so there is no relayout or repaint.
    if (text == text_) return;
    text_ = text;
    textChanged();
}

void WrappingLabel::setTint(Tint tint) {
    if (tint == tint_) return;
    tint_ = tint;
    update();
}

void WrappingLabel::textChanged() {
    setAccessibleName(text_);
    updateGeometry();
    update();
}

qreal WrappingLabel::layOut(QTextLayout& layout, int width) const {
    // Line breaks in data are kept as breaks, never read as markup.
    QString shown = text_;
    shown.replace(u'\n', QChar::LineSeparator);
    layout.setText(shown);
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(Qt::AlignLeft);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A width of zero or less is clamped to one pixel, so every line gets a positive width.
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

bool WrappingLabel::hasHeightForWidth() const {
    return true;
}

int WrappingLabel::heightForWidth(int width) const {
    // Empty text takes no height at all.
    if (text_.isEmpty()) return 0;
    QTextLayout layout;
    return static_cast<int>(std::ceil(layOut(layout, width)));
}

QSize WrappingLabel::sizeHint() const {
    if (text_.isEmpty()) return {0, 0};
    // One line as long as the text asks for, each of its own lines unbroken.
    int widest = 0;
    QFontMetrics metrics(font());
    for (const QString& line : text_.split(u'\n')) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    // Adds one pixel of slack over the widest measured line.
    widest += 1;
    return {widest, heightForWidth(widest)};
}

QSize WrappingLabel::minimumSizeHint() const {
    if (text_.isEmpty()) return {0, 0};
    QFontMetrics metrics(font());
    // The narrowest column is four wide letters, one line high.
    int narrow = metrics.horizontalAdvance(QStringLiteral("MMMM"));
    return {narrow, metrics.height()};
}

void WrappingLabel::paintEvent(QPaintEvent*) {
    if (text_.isEmpty()) return;
    QPainter painter(this);
    // The colour is looked up in the current palette at each paint, so a palette change needs only
    // a repaint.
    painter.setPen(resolve(tint_, palette()));
    QTextLayout layout;
    layOut(layout, width());
    layout.draw(&painter, QPointF(0, 0));
}

void WrappingLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        update();
    } else if (event->type() == QEvent::PaletteChange) {
        update();
    }
    QWidget::changeEvent(event);
}

}  // namespace quendral::ui
