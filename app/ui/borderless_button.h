#pragma once

#include <QAbstractButton>

namespace quendral::ui {

// A button without a frame whose face is a widget (a symbol, a whole card):
// a click anywhere on it, empty parts included, presses it. The face never
// takes the mouse itself.
class BorderlessButton : public QAbstractButton {
    Q_OBJECT

public:
    // The button takes `face`.
    explicit BorderlessButton(QWidget* face, QWidget* parent = nullptr);

    QWidget* face() const { return face_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* face_;
};

}  // namespace quendral::ui
