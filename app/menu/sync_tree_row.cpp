/*
 * Frames one tree row: a horizontal layout insets the content by the connector's width on the left
 * and by the row inset at top and bottom. A child Connector widget, placed beneath the content,
 * paints the connector column from the row's branch list and index. The connector is not in the
 * layout, so resizeEvent sizes it by hand to the row's full height. setBranches stores new data
 * and repaints only when the branches or the index changed.
 */
#include "app/menu/sync_tree_row.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include "app/menu/connector_plan.h"

namespace quendral {

// The drawing surface of the connector: transparent, hidden from
// accessibility, as tall as the whole row.
class SyncTreeRow::Connector : public QWidget {
public:
    explicit Connector(SyncTreeRow& row) : QWidget(&row), row_(row) {
        // Clicks pass through the connector to the row's content.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setAccessibleName({});
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Shapes are worked out at each paint from the row's current branches, index and height,
        // so changes and resizes need only a repaint.
        paintConnector(painter, connectorShapes(row_.branches_, row_.index_, height()), palette());
    }
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::PaletteChange) update();
        QWidget::changeEvent(event);
    }

private:
    SyncTreeRow& row_;
};

SyncTreeRow::SyncTreeRow(std::vector<SyncTreeBranch> branches, std::size_t index, QWidget* content, QWidget* parent)
    : QWidget(parent), branches_(std::move(branches)), index_(index), content_(content), connector_(new Connector(*this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(static_cast<int>(ConnectorGeometry::width), static_cast<int>(ConnectorGeometry::rowInset),
                               0, static_cast<int>(ConnectorGeometry::rowInset));
    layout->addWidget(content_);
    // Lowering the connector puts it beneath the content in stacking order, so the content paints
    // over it.
    connector_->lower();
}

void SyncTreeRow::setBranches(std::vector<SyncTreeBranch> branches, std::size_t index) {
    // The whole branch vector is compared, because a change to any row can alter what this row's
    // connector draws.
    if (branches == branches_ && index == index_) return;
    branches_ = std::move(branches);
    index_ = index;
    connector_->update();
}

void SyncTreeRow::resizeEvent(QResizeEvent* event) {
    // Left of the content and as tall as the row, matching the left inset set in the constructor.
    connector_->setGeometry(0, 0, static_cast<int>(ConnectorGeometry::width), height());
    QWidget::resizeEvent(event);
}

}  // namespace quendral
