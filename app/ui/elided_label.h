#pragma once

#include <QString>
#include <QWidget>

#include "app/ui/color.h"

namespace quendral::ui {

// Plain text on one line, shortened in the middle ("https://exa…/page") when
// the line is too narrow; its tooltip shows the whole text.
class ElidedLabel : public QWidget {
    Q_OBJECT

public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    void setTint(Tint tint);
    // The text as it is drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString text_;
    Tint tint_;
};

}  // namespace quendral::ui
