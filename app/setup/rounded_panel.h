#pragma once

#include <QAbstractButton>
#include <QWidget>

#include "app/ui/color.h"

class QPainter;

namespace quendral {

// How a rounded rectangle behind a piece of the setup flow looks: its fill,
// and its border drawn inside the edge.
struct RoundedLook {
    qreal radius = 10;
    ui::Tint fill{ui::ColorRole::clear, 1.0};
    ui::Tint border{ui::ColorRole::clear, 1.0};
    qreal borderWidth = 0;
    friend bool operator==(const RoundedLook&, const RoundedLook&) = default;
};

void paintRounded(QPainter& painter, const QRectF& shape, const RoundedLook& look, const QPalette& palette);

// A widget on a rounded rectangle; its content goes into its layout.
class RoundedPanel : public QWidget {
    Q_OBJECT

public:
    explicit RoundedPanel(RoundedLook look, QWidget* parent = nullptr);
    const RoundedLook& look() const { return look_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    RoundedLook look_;
};

// A borderless button whose face is the widgets of its layout, clickable
// over its whole rectangle, on an optional rounded rectangle. The face's
// widgets leave every mouse event to the button.
class FaceButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit FaceButton(RoundedLook look = {}, QWidget* parent = nullptr);

    // Makes the face's widgets transparent to the mouse; after they are added.
    void faceComplete();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The checked state says what the models say: a click leaves it to them.
    void nextCheckState() override {}

private:
    RoundedLook look_;
};

}  // namespace quendral
