#pragma once

#include <string>

#include <QWidget>

#include "app/menu/sync_tree_model.h"
#include "app/menu/target_row_content.h"

class QVBoxLayout;

namespace quendral {

namespace ui {
class BorderlessButton;
class BrowserIconSource;
class TwoWayIcon;
}  // namespace ui

class SyncTreeHeader;

// The content of one target's row: its header with the two-way and
// stop-keeping buttons, its status block and its two-way line. The row's
// buttons are told through signals; a confirmation calls `actions` itself.
class TargetRowView : public QWidget {
    Q_OBJECT

public:
    static constexpr int iconSize = 26;

    // `icons` and `actions` must outlive the view.
    TargetRowView(const ui::BrowserIconSource& icons, SyncTreeActions& actions, std::string profileID,
                  const TargetRowContent& content, QWidget* parent = nullptr);

    void setContent(const TargetRowContent& content);
    const TargetRowContent& content() const { return content_; }
    const std::string& profileID() const { return profileID_; }

signals:
    // With whether the id was a two-way target when the row was drawn.
    void twoWayClicked(bool listed);
    void stopKeepingClicked();
    void useThisMacClicked();
    void removeCopiesClicked();

private:
    void buildStatus();
    void buildTwoWayLine();
    void showHeader();

    SyncTreeActions& actions_;
    std::string profileID_;
    TargetRowContent content_;
    SyncTreeHeader* header_;
    ui::BorderlessButton* twoWayButton_;
    ui::TwoWayIcon* twoWayIcon_;
    QWidget* status_ = nullptr;
    QWidget* twoWayLine_ = nullptr;
    QVBoxLayout* column_;
};

}  // namespace quendral
