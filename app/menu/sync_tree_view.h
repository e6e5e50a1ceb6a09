#pragma once

#include <map>
#include <set>
#include <string>

#include <QWidget>

#include "app/menu/sync_tree.h"
#include "app/menu/sync_tree_model.h"
#include "app/ui/date_style.h"

class QVBoxLayout;

namespace quendral {

namespace ui {
class BrowserIconSource;
class RefreshCoalescer;
class Workspace;
}  // namespace ui

class ReferenceCardView;
class SyncTreeRow;

// The sync tree of the menu window: the reference's card, a row for each
// target, for each other connected profile and for each installed browser
// without one, joined by their connectors, and the notices under them. It
// recomputes everything from `source` at each change; rows keep their
// widgets by identity and are reordered, not rebuilt. Its only state is
// which rows explain why two-way sync is unavailable. Main thread only.
class SyncTreeView : public QWidget {
    Q_OBJECT

public:
    // All must outlive the view.
    SyncTreeView(SyncTreeSource& source, SyncTreeActions& actions, ui::Workspace& workspace,
                 const ui::BrowserIconSource& icons, DateStyle style = {}, QWidget* parent = nullptr);
    ~SyncTreeView() override;

    // Shows the state now rather than at the next turn of the event loop.
    void refresh();

    // The row widgets in display order (each a SyncTreeRow, named "row:" and its id).
    std::vector<SyncTreeRow*> rowWidgets() const;
    ReferenceCardView& referenceCard() { return *referenceCard_; }
    const std::set<std::string>& explainedTwoWay() const { return explainedTwoWay_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    struct Entry {
        SyncTree::Row row;
        SyncTreeRow* frame = nullptr;
    };

    SyncTreeRow* makeRow(const SyncTree::Row& row, const std::vector<SyncTreeBranch>& branches, std::size_t index);
    void updateRow(Entry& entry, SyncTreeBranch branch);
    void showNotices();

    SyncTreeSource& source_;
    SyncTreeActions& actions_;
    ui::Workspace& workspace_;
    const ui::BrowserIconSource& icons_;
    DateStyle style_;
    std::set<std::string> explainedTwoWay_;
    ui::RefreshCoalescer* refresh_;

    QVBoxLayout* tree_ = nullptr;
    ReferenceCardView* referenceCard_ = nullptr;
    std::map<std::string, Entry> rows_;  // by identity
    std::vector<std::string> order_;
    QWidget* notices_ = nullptr;
    std::vector<SyncTree::Notice> shownNotices_;
};

}  // namespace quendral
