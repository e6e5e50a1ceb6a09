#pragma once

#include <vector>

#include <QWidget>

#include "app/menu/sync_tree_branch.h"

namespace quendral {

// Frames one row of the sync tree: its content inset by the connector
// column, which is drawn behind it from the branches of every row.
class SyncTreeRow : public QWidget {
    Q_OBJECT

public:
    // `index` must be a position of `branches`; the row takes `content`.
    SyncTreeRow(std::vector<SyncTreeBranch> branches, std::size_t index, QWidget* content, QWidget* parent = nullptr);

    // For a refresh: the tree's branches changed, or this row moved.
    void setBranches(std::vector<SyncTreeBranch> branches, std::size_t index);
    const std::vector<SyncTreeBranch>& branches() const { return branches_; }
    std::size_t index() const { return index_; }
    QWidget* content() const { return content_; }
    // The column that draws the connector.
    QWidget* connector() const { return connector_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Connector;

    std::vector<SyncTreeBranch> branches_;
    std::size_t index_;
    QWidget* content_;
    QWidget* connector_;
};

}  // namespace quendral
