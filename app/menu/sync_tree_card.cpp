/*
 * Draws a row's card: the content sits in a layout padded on every side, and each paint fills and
 * borders a rounded rectangle in the look of the current branch. setBranch and palette changes
 * only ask for a repaint, because the look is read again at paint time.
 */
#include "app/menu/sync_tree_card.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/ui/rounded_look.h"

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
    // An unchanged branch causes no repaint.
    if (branch == branch_) return;
    branch_ = branch;
    update();
}

void SyncTreeCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    BranchLook look = lookOf(branch_);
    ui::paintRounded(painter, QRectF(rect()), {cornerRadius, look.cardFill, look.cardBorder, borderWidth}, palette());
}

void SyncTreeCard::changeEvent(QEvent* event) {
    // Tints name colour roles that are resolved against the palette while painting, so a new
    // palette needs a repaint.
    if (event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}

}  // namespace quendral
