/*
 * Builds and refreshes the sync tree: a reference card, then one framed row per entry of
 * SyncTree::rows, then a column of notices below the tree. Source changes only schedule a refresh
 * through the coalescer. A refresh reads the rows and branches anew, keeps the row widgets whose
 * identity and kind are unchanged and updates them in place, builds the new ones, deletes the
 * rest, and adds them all back in the new order. rows_ maps each identity to its entry, and order_
 * keeps the order shown for rowWidgets. After a refresh every cached size hint is dropped, so
 * heightForWidth reflects the new rows at once.
 */
#include "app/menu/sync_tree_view.h"

#include <QVBoxLayout>

#include "app/menu/candidate_row.h"
#include "app/menu/reference_card_view.h"
#include "app/menu/sync_tree_card.h"
#include "app/menu/sync_tree_row.h"
#include "app/menu/target_row_view.h"
#include "app/ui/font_role.h"
#include "app/ui/refresh_coalescer.h"
#include "app/ui/store_page.h"
#include "app/ui/symbol_label.h"
#include "app/ui/workspace.h"
#include "app/ui/wrapping_label.h"

namespace quendral {
namespace {

// Size hints cached along the tree are stale once rows were replaced; later
// turns of the event loop would mend them level by level, but the window's
// height is wanted now.
void invalidateSizes(QWidget& root) {
    // findChildren searches all descendants, not only direct children, so nested row layouts are
    // reached too.
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (widget->layout() != nullptr) widget->layout()->invalidate();
        widget->updateGeometry();
    }
    if (root.layout() != nullptr) root.layout()->invalidate();
    root.updateGeometry();
}

QString rowName(const std::string& id) {
    // For example, a profile "abc" gives "row:abc", and a browser row gives "row:browser "
    // followed by the browser's id.
    return QStringLiteral("row:") + QString::fromStdString(id);
}

QWidget* noticeWidget(const SyncTree::Notice& notice, QWidget* parent) {
    QWidget* widget = nullptr;
    ui::Tint tint{notice.colour, 1.0};
    // A notice with a symbol becomes a symbol label and one without becomes a wrapping label; both
    // use the notice's colour at full opacity.
    if (notice.symbol) {
        auto* label = new ui::SymbolLabel(*notice.symbol, notice.text, parent);
        label->setTint(tint);
        widget = label;
    } else {
        auto* label = new ui::WrappingLabel(notice.text, parent);
        label->setTint(tint);
        widget = label;
    }
    widget->setObjectName(QString::fromStdString(notice.name));
    if (notice.caption) widget->setFont(ui::font(ui::FontRole::caption));
    return widget;
}

}  // namespace

SyncTreeView::SyncTreeView(SyncTreeSource& source, SyncTreeActions& actions, ui::Workspace& workspace,
                           const ui::BrowserIconSource& icons, DateStyle style, QWidget* parent)
    : QWidget(parent),
      source_(source),
      actions_(actions),
      workspace_(workspace),
      icons_(icons),
      style_(std::move(style)),
      refresh_(new ui::RefreshCoalescer([this] { refresh(); }, this)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets the window ask for the height that fits a given width, answered by heightForWidth
    // below.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* tree = new QWidget(this);
    tree->setObjectName(QStringLiteral("tree"));
    // No space between the rows: each row's trunk meets the next one's.
    tree_ = new QVBoxLayout(tree);
    tree_->setContentsMargins(0, 0, 0, 0);
    tree_->setSpacing(0);
    // The reference card is built once; refresh only replaces its content.
    referenceCard_ = new ReferenceCardView(icons_, referenceCardContent(source_), tree);
    referenceCard_->setObjectName(QStringLiteral("referenceCard"));
    connect(referenceCard_, &ReferenceCardView::showSafariFolderClicked, this,
            [this] { actions_.openFullDiskAccessSettings(); });
    tree_->addWidget(referenceCard_);
    column->addWidget(tree);
    // The coalescer is the connection's context, so the connection ends when the coalescer is
    // destroyed.
    connect(&source_, &MenuSource::changed, refresh_, [this] { refresh_->schedule(); });
    // The first refresh fills in the rows and notices straight away.
    refresh();
}

SyncTreeView::~SyncTreeView() = default;

SyncTreeRow* SyncTreeView::makeRow(const SyncTree::Row& row, const std::vector<SyncTreeBranch>& branches,
                                   std::size_t index) {
    QWidget* content = nullptr;
    // Handlers capture the identity by value, so they still act on the right profile after the row
    // moves.
    const std::string id = row.id();
    if (row.kind == SyncTree::Row::Kind::target) {
        auto* target = new TargetRowView(icons_, actions_, row.profileID,
                                         targetRowContent(source_, row.profileID, explainedTwoWay_, style_));
        connect(target, &TargetRowView::twoWayClicked, this, [this, id](bool listed) {
            toggleTwoWay(source_, actions_, explainedTwoWay_, id, listed);
            // A refresh is scheduled here as well, so the row is rebuilt with explainedTwoWay_ as
            // it stands after the click.
            refresh_->schedule();
        });
        connect(target, &TargetRowView::stopKeepingClicked, this,
                [this, id] { SyncTree::toggleKeeping(source_, actions_, id); });
        connect(target, &TargetRowView::useThisMacClicked, this, [this, id] { actions_.useThisMac(id); });
        connect(target, &TargetRowView::removeCopiesClicked, this, [this, id] { removeCopies(actions_, id); });
        // Only target rows are wrapped in a card; updateRow relies on this when it casts the
        // content.
        content = new SyncTreeCard(branches[index], target);
    } else {
        auto* candidate = new CandidateRow(icons_, SyncTree::candidate(source_, row));
        if (row.kind == SyncTree::Row::Kind::profile) {
            connect(candidate, &QAbstractButton::clicked, this,
                    [this, id] { SyncTree::toggleKeeping(source_, actions_, id); });
        } else {
            // Browser rows always hold an app, because Row::browser sets one.
            BrowserApp app = *row.app;
            connect(candidate, &QAbstractButton::clicked, this,
                    [this, app] { workspace_.openURL(app, ui::storeURL()); });
        }
        content = candidate;
    }
    // The frame has no parent until the tree's layout adds it in refresh.
    auto* frame = new SyncTreeRow(branches, index, content);
    frame->setObjectName(rowName(id));
    return frame;
}

void SyncTreeView::updateRow(Entry& entry, SyncTreeBranch branch) {
    QWidget* content = entry.frame->content();
    if (entry.row.kind == SyncTree::Row::Kind::target) {
        // These casts match what makeRow built, because refresh keeps a frame only when the row's
        // kind is unchanged.
        auto* card = static_cast<SyncTreeCard*>(content);
        card->setBranch(branch);
        static_cast<TargetRowView*>(card->content())
            ->setContent(targetRowContent(source_, entry.row.profileID, explainedTwoWay_, style_));
    } else {
        static_cast<CandidateRow*>(content)->setContent(SyncTree::candidate(source_, entry.row));
    }
}

void SyncTreeView::refresh() {
    if (refresh_->flush()) return;
    referenceCard_->setContent(referenceCardContent(source_));

    std::vector<SyncTree::Row> rows = SyncTree::rows(source_);
    std::vector<SyncTreeBranch> branches;
    // Branches line up with rows by index, and each frame gets the whole vector to draw its
    // connector.
    for (const SyncTree::Row& row : rows) branches.push_back(SyncTree::branch(source_, row));

    // Rows that left the tree go; those that stay are taken out of the
    // column and put back in their new order.
    std::map<std::string, Entry> kept;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const SyncTree::Row& row = rows[index];
        std::string id = row.id();
        auto existing = rows_.find(id);
        // An identity whose kind changed is rebuilt; for example, a profile that becomes a target
        // needs a card instead of a candidate button.
        if (existing != rows_.end() && existing->second.row.kind == row.kind) {
            kept.emplace(id, existing->second);
            rows_.erase(existing);
        }
    }
    // What is left in rows_ are rows that left the tree. They are hidden at once and deleted once
    // control returns to the event loop.
    for (auto& [id, entry] : rows_) {
        tree_->removeWidget(entry.frame);
        entry.frame->hide();
        entry.frame->deleteLater();
    }
    rows_ = std::move(kept);
    // Kept frames come out of the layout as well, so the additions below put every row in its new
    // order.
    for (auto& [id, entry] : rows_) tree_->removeWidget(entry.frame);

    order_.clear();
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const SyncTree::Row& row = rows[index];
        std::string id = row.id();
        auto found = rows_.find(id);
        if (found == rows_.end()) {
            found = rows_.emplace(id, Entry{row, makeRow(row, branches, index)}).first;
        } else {
            // The stored row is replaced, because fields other than its identity may differ.
            found->second.row = row;
            updateRow(found->second, branches[index]);
            found->second.frame->setBranches(branches, index);
        }
        // Adding to the layout gives new frames their parent; show is needed because a widget
        // added to an already visible parent stays hidden until shown.
        tree_->addWidget(found->second.frame);
        found->second.frame->show();
        order_.push_back(id);
    }
    showNotices();
    // This comes after the notices are rebuilt, so their sizes are dropped as well.
    invalidateSizes(*this);
}

void SyncTreeView::showNotices() {
    std::vector<SyncTree::Notice> notices = SyncTree::notices(source_);
    // Unchanged notices keep their widget; the first call always builds one.
    if (notices_ != nullptr && notices == shownNotices_) return;
    shownNotices_ = notices;
    if (notices_ != nullptr) {
        // layout() is the column built in the constructor; removing the old widget and adding the
        // new one keeps the notices below the tree.
        layout()->removeWidget(notices_);
        notices_->hide();
        notices_->deleteLater();
    }
    notices_ = new QWidget(this);
    notices_->setObjectName(QStringLiteral("notices"));
    auto* column = new QVBoxLayout(notices_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (const SyncTree::Notice& notice : notices) column->addWidget(noticeWidget(notice, notices_));
    // An empty list hides the widget, so it takes no space in the column.
    notices_->setVisible(!notices.empty());
    layout()->addWidget(notices_);
}

std::vector<SyncTreeRow*> SyncTreeView::rowWidgets() const {
    std::vector<SyncTreeRow*> result;
    // After each refresh, order_ and rows_ hold the same identities, so at finds each one.
    for (const std::string& id : order_) result.push_back(rows_.at(id).frame);
    return result;
}

int SyncTreeView::heightForWidth(int width) const {
    // Relies on the size hints that invalidateSizes dropped, so the height is current right after
    // a refresh.
    return layout()->totalHeightForWidth(width);
}

}  // namespace quendral
