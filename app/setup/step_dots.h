#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace quendral {

// One dot per step of the flow: the current step's is a wide capsule, the
// steps up to it are in the accent colour, the later ones faint.
class StepDots : public QWidget {
    Q_OBJECT

public:
    static constexpr int height = 8;
    static constexpr int currentWidth = 22;
    static constexpr int otherWidth = 8;
    static constexpr int spacing = 6;

    explicit StepDots(QWidget* parent = nullptr);

    // `current`: the position of the current step among the `count` shown.
    // A move of the current step while on screen is animated.
    void setSteps(int count, int current);
    int count() const { return count_; }
    int current() const { return current_; }
    // Ends a move under way at once (for screenshots).
    void finishMoving();
    // The dots' rectangles, left to right, as drawn now.
    std::vector<QRectF> dots() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int count_ = 0;
    int current_ = 0;
    int previous_ = 0;
    // How far the wide dot has moved from the previous step to the current one (0 to 1).
    qreal progress_ = 1;
    QVariantAnimation* animation_;
};

}  // namespace quendral
