#include "app/menu/sync_tree_card.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quendral {

SyncTreeCard::SyncTreeCard(SyncTreeBranch branch, QWidget* content, QWidget* parent)
    : QWidget(parent), branch_(branch), content_(content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(0);
    layout->addWidget(content_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void SyncTreeCard::setBranch(SyncTreeBranch branch) {
    if (branch == branch_) return;
    branch_ = branch;
    update();
}

void SyncTreeCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    BranchLook look = lookOf(branch_);
    QRectF shape = QRectF(rect());
    QPainterPath fill;
    fill.addRoundedRect(shape, cornerRadius, cornerRadius);
    painter.fillPath(fill, ui::resolve(look.cardFill, palette()));
    // The border lies inside the shape.
    qreal half = borderWidth / 2;
    QPainterPath border;
    border.addRoundedRect(shape.adjusted(half, half, -half, -half), cornerRadius - half, cornerRadius - half);
    QPen pen(ui::resolve(look.cardBorder, palette()), borderWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter.strokePath(border, pen);
}

void SyncTreeCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}

}  // namespace quendral
