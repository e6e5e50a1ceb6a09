/*
 * Builds a fixed-width column of sync tree rows from a list of branches, filling each row's header
 * with fixed sample text chosen by its branch. emptyColumn makes the column and hands its layout
 * back through an out-parameter. addRows then walks the branches in order and, for each one,
 * builds the trailing widgets, a header with a semibold title, a card, and a row that gets the
 * whole branch list and its own index. The returned unique_ptr owns the column, and each row is
 * parented to it by being added to its layout.
 */
#include "tests/support/gallery/connector_column.h"

#include <QVBoxLayout>

#include "app/menu/sync_tree_card.h"
#include "app/menu/sync_tree_header.h"
#include "app/menu/sync_tree_row.h"
#include "app/ui/font_role.h"
#include "app/ui/symbol_view.h"
#include "app/ui/two_way_icon.h"
#include "app/ui/wrapping_label.h"

namespace quendral::testing {
namespace {

// Sample text for one header: a browser ID that is looked up through Browser::withID, then the
// title and detail lines as UTF-8 literals.
struct Sample {
    const char* browserID;
    const char* title;
    const char* detail;
};

// The return after the switch is reached only for a value outside the listed enumerators; it
// reuses the first case's browser ID with empty text.
Sample sampleOf(SyncTreeBranch branch) {
    switch (branch) {
        case SyncTreeBranch::flowing: return {"chrome", "Work", "1,204 bookmarks · synced with Google"};
        case SyncTreeBranch::twoWay: return {"brave", "Personal · Brave", "318 bookmarks · this computer only"};
        case SyncTreeBranch::attention:
            return {"edge", "School · Microsoft Edge", "96 bookmarks · this computer only"};
        case SyncTreeBranch::idle: return {"vivaldi", "Travel · Vivaldi", "not connected"};
        case SyncTreeBranch::candidate: return {"chromium", "Chromium", "The extension isn't connected yet."};
    }
    return {"chrome", "", ""};
}

// Widgets for the header's right end, sized to the font's line height. A candidate gets only a
// circle in the secondary colour; every other branch gets a two-way icon followed by an accent
// checkmark.
QWidget* trailingOf(SyncTreeBranch branch, const QFont& font) {
    using ui::Symbol;
    ui::Tint secondary{ui::ColorRole::secondary, 1.0};
    ui::Tint accent{ui::ColorRole::accent, 1.0};
    int side = QFontMetrics(font).height();
    if (branch == SyncTreeBranch::candidate) return new ui::SymbolView(Symbol::circle, secondary, side);
    auto* trailing = new QWidget;
    auto* layout = new QHBoxLayout(trailing);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Only twoWay shows the icon switched on; flowing, attention and idle show it off.
    ui::TwoWayIcon::Look look = branch == SyncTreeBranch::twoWay ? ui::TwoWayIcon::Look::on : ui::TwoWayIcon::Look::off;
    layout->addWidget(new ui::TwoWayIcon(look, font));
    layout->addWidget(new ui::SymbolView(Symbol::checkmarkCircleFill, accent, side));
    return trailing;
}

// Works on a copy of the title's current font, so only the weight changes while family and size
// stay as they were.
void setSemibold(SyncTreeHeader& header) {
    QFont semibold = header.title().font();
    semibold.setWeight(QFont::DemiBold);
    header.title().setFont(semibold);
}

void addRows(QVBoxLayout* layout, const std::vector<SyncTreeBranch>& branches, const ui::BrowserIconSource& icons) {
    QFont title3 = ui::font(ui::FontRole::title3);
    for (std::size_t index = 0; index < branches.size(); ++index) {
        Sample sample = sampleOf(branches[index]);
        auto* header = new SyncTreeHeader(icons, BrowserApp::of(*Browser::withID(sample.browserID)), 26,
                                          QString::fromUtf8(sample.title), QString::fromUtf8(sample.detail),
                                          trailingOf(branches[index], title3));
        setSemibold(*header);
        auto* card = new SyncTreeCard(branches[index], header);
        // Each row receives the full branch list and its index, not just its own branch. In the
        // gallery's five-branch column, row 2 is attention, with idle before it and twoWay after
        // it.
        auto* row = new SyncTreeRow(branches, index, card);
        // Names run row0, row1 and so on by index, so a test can find a row with findChild.
        row->setObjectName(QStringLiteral("row%1").arg(index));
        layout->addWidget(row);
    }
}

// Writes the new layout into `layout`, parented to the column so it lives as long as the column.
// Zero margins and spacing let the rows meet edge to edge.
std::unique_ptr<QWidget> emptyColumn(QVBoxLayout*& layout) {
    auto column = std::make_unique<QWidget>();
    column->setAutoFillBackground(true);
    column->setFixedWidth(treeWidth);
    layout = new QVBoxLayout(column.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return column;
}

}  // namespace

// An empty branch list gives an empty column, still at treeWidth.
std::unique_ptr<QWidget> connectorColumn(const std::vector<SyncTreeBranch>& branches,
                                         const ui::BrowserIconSource& icons) {
    QVBoxLayout* layout = nullptr;
    std::unique_ptr<QWidget> column = emptyColumn(layout);
    addRows(layout, branches, icons);
    return column;
}

}  // namespace quendral::testing
