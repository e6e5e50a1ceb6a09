/*
 * Builds a candidate row as a borderless button whose face is a sync-tree card. The card holds a
 * header with a symbol at its trailing end. The constructor keeps pointers to the header and the
 * symbol, so setContent() updates those widgets in place rather than building new ones.
 * setContent() does nothing when the content equals what is already shown.
 */
#include "app/menu/candidate_row.h"

#include "app/menu/sync_tree_card.h"
#include "app/menu/sync_tree_header.h"
#include "app/ui/font_role.h"
#include "app/ui/plain_text.h"
#include "app/ui/symbol_view.h"

namespace quendral {
namespace {

// The card with the header, whose trailing element is the symbol.
SyncTreeCard* makeCard(const ui::BrowserIconSource& icons, const CandidateRow::Content& content) {
    // The symbol's side is one line height of the title3 font.
    int side = QFontMetrics(ui::font(ui::FontRole::title3)).height();
    auto* symbol = new ui::SymbolView(content.symbol, {ui::ColorRole::secondary, 1.0}, side);
    auto* header =
        new SyncTreeHeader(icons, content.app, CandidateRow::iconSize, content.title, content.detail, symbol);
    return new SyncTreeCard(SyncTreeBranch::candidate, header);
}

}  // namespace

CandidateRow::CandidateRow(const ui::BrowserIconSource& icons, const Content& content, QWidget* parent)
    : ui::BorderlessButton(makeCard(icons, content), parent), content_(content) {
    // These casts depend on makeCard building exactly a SyncTreeCard, a SyncTreeHeader and a
    // SymbolView as its trailing element, so changing the widget types there breaks them.
    header_ = static_cast<SyncTreeHeader*>(static_cast<SyncTreeCard*>(face())->content());
    symbol_ = static_cast<ui::SymbolView*>(header_->trailing());
    setToolTip(ui::plainToolTip(content.toolTip));
    setAccessibleName(content.title);
}

void CandidateRow::setContent(const Content& content) {
    if (content == content_) return;
    content_ = content;
    header_->setApp(content.app);
    header_->setTitle(content.title);
    header_->setDetail(content.detail);
    symbol_->setSymbol(content.symbol);
    setToolTip(ui::plainToolTip(content.toolTip));
    setAccessibleName(content.title);
}

}  // namespace quendral
