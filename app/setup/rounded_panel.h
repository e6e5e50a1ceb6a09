#pragma once

#include <QAbstractButton>
#include <QWidget>

#include "app/ui/rounded_look.h"

namespace quendral {

// A widget on a rounded rectangle; its content goes into its layout.
class RoundedPanel : public QWidget {
    Q_OBJECT

public:
    explicit RoundedPanel(ui::RoundedLook look, QWidget* parent = nullptr);
    const ui::RoundedLook& look() const { return look_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    ui::RoundedLook look_;
};

// A borderless button whose face is the widgets of its layout, clickable
// over its whole rectangle, on an optional rounded rectangle. The face's
// widgets leave every mouse event to the button.
class FaceButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit FaceButton(ui::RoundedLook look = {}, QWidget* parent = nullptr);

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
    ui::RoundedLook look_;
};

}  // namespace quendral
