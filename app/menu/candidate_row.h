#pragma once

#include "app/menu/sync_tree.h"
#include "app/ui/borderless_button.h"

namespace quendral {

namespace ui {
class BrowserIconSource;
class SymbolView;
}  // namespace ui

class SyncTreeHeader;

// A row of the sync tree that could follow the reference but does not: a
// connected profile (a click keeps it equal) or a browser without one (a
// click opens the extension's store page in it). The whole card is the button.
class CandidateRow : public ui::BorderlessButton {
    Q_OBJECT

public:
    static constexpr int iconSize = 26;

    using Content = SyncTree::Candidate;

    // `icons` must outlive the row.
    CandidateRow(const ui::BrowserIconSource& icons, const Content& content, QWidget* parent = nullptr);

    void setContent(const Content& content);
    const Content& content() const { return content_; }
    SyncTreeHeader& header() { return *header_; }

private:
    Content content_;
    SyncTreeHeader* header_;
    ui::SymbolView* symbol_;
};

}  // namespace quendral
