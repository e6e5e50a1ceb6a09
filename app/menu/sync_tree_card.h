#pragma once

#include <QWidget>

#include "app/menu/sync_tree_branch.h"

namespace quendral {

// A row's card: its content padded by 8 points and stretched to the full
// width, on a rounded rectangle filled and bordered in the branch's look.
class SyncTreeCard : public QWidget {
    Q_OBJECT

public:
    SyncTreeCard(SyncTreeBranch branch, QWidget* content, QWidget* parent = nullptr);

    SyncTreeBranch branch() const { return branch_; }
    void setBranch(SyncTreeBranch branch);
    QWidget* content() const { return content_; }

    static constexpr int padding = 8;
    static constexpr qreal cornerRadius = 10;
    static constexpr qreal borderWidth = 1.5;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    SyncTreeBranch branch_;
    QWidget* content_;
};

}  // namespace quendral
