/*
 * Draws one capsule per step and animates the wide capsule moving between steps. setSteps records
 * the previous and new current step and, when the widget is visible and the count is unchanged,
 * runs a 250 ms eased animation. Its value, stored in progress_, lets dots() blend each dot's
 * width between its old and new size. paintEvent draws those rectangles, and finishMoving jumps
 * straight to the end.
 */
#include "app/setup/step_dots.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/ui/color.h"

namespace quendral {

StepDots::StepDots(QWidget* parent) : QWidget(parent), animation_(new QVariantAnimation(this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(250);
    animation_->setEasingCurve(QEasingCurve::InOutQuad);
    // Each tick stores the progress and repaints, so dots() sees the new widths.
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toReal();
        update();
    });
}

void StepDots::setSteps(int count, int current) {
    if (count == count_ && current == current_) return;
    // Only a move within the same count on a visible widget animates; otherwise previous_ equals
    // current_ and the widths jump to their final values.
    const bool moves = count == count_ && isVisible();
    previous_ = moves ? current_ : current;
    count_ = count;
    current_ = current;
    animation_->stop();
    // Left at 1 when no move runs, so dots() gives the final widths.
    progress_ = 1;
    if (moves) animation_->start();
    // The size hint depends on the count, so the layout must be told.
    updateGeometry();
    update();
}

void StepDots::finishMoving() {
    animation_->stop();
    progress_ = 1;
    update();
}

std::vector<QRectF> StepDots::dots() const {
    std::vector<QRectF> result;
    qreal x = 0;
    for (int i = 0; i < count_; ++i) {
        const qreal before = i == previous_ ? currentWidth : otherWidth;
        const qreal after = i == current_ ? currentWidth : otherWidth;
        // E.g. moving from step 0 to step 1 at progress 0.5: dot 0 shrinks from 22 to 15, dot 1
        // grows from 8 to 15, and the rest stay at 8.
        const qreal width = before + (after - before) * progress_;
        result.emplace_back(x, 0, width, height);
        x += width + spacing;
    }
    return result;
}

QSize StepDots::sizeHint() const {
    if (count_ == 0) return {0, height};
    // E.g. 4 steps: 22 + 3 × (8 + 6) = 64 pixels wide.
    return {currentWidth + (count_ - 1) * (otherWidth + spacing), height};
}

void StepDots::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const std::vector<QRectF> rects = dots();
    for (int i = 0; i < static_cast<int>(rects.size()); ++i) {
        QPainterPath capsule;
        // A corner radius of half the height makes fully round ends.
        capsule.addRoundedRect(rects[static_cast<std::size_t>(i)], height / 2.0, height / 2.0);
        const ui::Tint tint =
            i <= current_ ? ui::Tint{ui::ColorRole::accent, 1.0} : ui::Tint{ui::ColorRole::secondary, 0.25};
        painter.fillPath(capsule, ui::resolve(tint, palette()));
    }
}

void StepDots::changeEvent(QEvent* event) {
    // Colours are resolved from the palette when painting, so a palette change needs a repaint.
    if (event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}

}  // namespace quendral
