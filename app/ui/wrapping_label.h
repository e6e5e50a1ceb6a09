#pragma once

#include <QString>
#include <QWidget>

#include "app/ui/color.h"

class QTextLayout;

namespace quendral::ui {

// Plain text that wraps at word boundaries, or anywhere when a word is wider
// than the line (a long address, an error without spaces), and asks for the
// height of all its lines, so it never truncates. Its colour role is
// resolved from the palette each time it is painted.
class WrappingLabel : public QWidget {
    Q_OBJECT

public:
    explicit WrappingLabel(const QString& text = {}, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    Tint tint() const { return tint_; }
    void setTint(Tint tint);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Lays the text out in lines of `width`; gives the height they take.
    qreal layOut(QTextLayout& layout, int width) const;
    void textChanged();

    QString text_;
    Tint tint_;
};

}  // namespace quendral::ui
