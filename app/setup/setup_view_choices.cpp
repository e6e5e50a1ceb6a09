// The steps that choose: the welcome, the reference and the targets.

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/setup/browser_card.h"
#include "app/setup/setup_view.h"
#include "app/setup/sync_diagram.h"
#include "app/ui/font_role.h"
#include "app/ui/texts.h"
#include "app/ui/tinted_label.h"
#include "app/ui/two_way_icon.h"
#include "app/ui/wrapping_label.h"

namespace quendral {
namespace {

// The step's own layout has no margins, because the view's column already adds 24 on each side.
QVBoxLayout* stepColumn(QWidget* step, int spacing) {
    auto* column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

// These are shared by the welcome and targets diagrams, so both draw rows of the same size.
constexpr qreal diagramRowHeight = 50;
constexpr qreal diagramSpacing = 8;
constexpr int gridSpacing = 12;

}  // namespace

QWidget* SetupView::welcomeStep() {
    auto* step = new QWidget;
    QVBoxLayout* column = stepColumn(step, 16);
    column->addWidget(stepTitle("Welcome to Quendral", true));
    column->addWidget(explanation(ui::text(
        "Quendral keeps your bookmarks equal across browsers. You choose a reference, and the browsers you pick "
        "follow it, one way: the reference wins. Nothing is written before you agree, and a backup is saved before "
        "every change.")));
    // When no browser is installed, the welcome step shows only its title and text.
    const std::vector<BrowserApp> installed = source_.installedBrowsers();
    if (!installed.empty()) {
        std::vector<SyncDiagram::Candidate> candidates;
        // The first installed browser is drawn as the reference. Every other browser, starting
        // from index 1, becomes a candidate. With a single browser the diagram holds just the
        // reference.
        for (std::size_t i = 1; i < installed.size(); ++i) candidates.push_back({installed[i], true, {}, {}});
        // Both callbacks are passed empty on the welcome step, unlike the targets step, which
        // passes a toggle and a two-way toggle.
        auto* diagram = new SyncDiagram(environment_.browserIcons, installed.front(), std::move(candidates), {}, {},
                                        diagramRowHeight, diagramSpacing, step);
        diagram->setObjectName(QStringLiteral("syncDiagram"));
        column->addWidget(diagram, 0, Qt::AlignHCenter);
    }
    return step;
}

QWidget* SetupView::referenceStep() {
    auto* step = new QWidget;
    QVBoxLayout* column = stepColumn(step, 14);
    column->addWidget(stepTitle("Which browser holds the bookmarks you look after?"));
    column->addWidget(explanation(
        ui::text("This is the reference: the other browsers are kept equal to it, and what you change only in them "
                 "is overwritten. You can change it later.")));
    auto* grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("referenceGrid"));
    grid->setSpacing(gridSpacing);
    // As many columns of at least the card's width as the step's width holds.
    const int width = viewWidth - 48;
    // n cards with n − 1 gaps fit when n·(w + g) ≤ W + g, which gives n = (W + g) / (w + g). For
    // example, a card minimum of 180 gives (592 + 12) / (180 + 12) = 604 / 192 = 3 columns. If not
    // even one column fits, the result is still 1.
    const int columns = std::max(1, (width + gridSpacing) / (BrowserCard::minimumWidth + gridSpacing));
    const std::vector<BrowserApp> installed = source_.installedBrowsers();
    for (std::size_t i = 0; i < installed.size(); ++i) {
        const BrowserApp& app = installed[i];
        // The card is drawn selected when it matches the current reference. app is captured by
        // value because the installed vector is gone once the step is built.
        auto* card = new BrowserCard(environment_.browserIcons, app, state_.reference == app, [this, app] {
            state_.selectReference(app);
            stateChanged();
        });
        // Cards fill the grid row by row. With 3 columns, card 4 lands in row 1, column 1.
        grid->addWidget(card, static_cast<int>(i) / columns, static_cast<int>(i) % columns);
    }
    // Equal stretch makes every column share the width, including columns a short last row leaves
    // empty.
    for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
    column->addLayout(grid);
    return step;
}

QWidget* SetupView::targetsStep() {
    auto* step = new QWidget;
    QVBoxLayout* column = stepColumn(step, 14);
    column->addWidget(stepTitle("Which browsers should follow it?"));
    column->addWidget(explanation(ui::text("Choose one or more. Each keeps a profile equal to the reference.")));
    // Until a reference is chosen, there is nothing to follow it, so the step shows only its title
    // and text.
    if (state_.reference) {
        auto* diagram = new SyncDiagram(
            environment_.browserIcons, *state_.reference, state_.candidates(*state_.reference),
            [this](const BrowserApp& app) {
                state_.toggle(app);
                stateChanged();
            },
            [this](const BrowserApp& app) {
                state_.toggleTwoWay(app);
                stateChanged();
            },
            diagramRowHeight, diagramSpacing, step);
        diagram->setObjectName(QStringLiteral("syncDiagram"));
        column->addWidget(diagram, 0, Qt::AlignHCenter);
        column->addWidget(twoWayExplanation());
    }
    return step;
}

QWidget* SetupView::twoWayExplanation() {
    // This dereferences the reference, so it is only called from inside the targetsStep branch
    // where a reference exists. The look decides which of the two explanations follows.
    const ui::TwoWayIcon::Look look = SetupState::twoWayLook(*state_.reference, true);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("twoWayExplanation"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new ui::TwoWayIcon(look, ui::font(ui::FontRole::body, font()), row), 0, Qt::AlignTop);
    const char* key =
        look == ui::TwoWayIcon::Look::unavailable
            ? "With this button the changes made in a browser would also reach the reference. It works when the "
              "reference is Chrome or another browser with the Quendral extension: Quendral can't write to Safari's "
              "bookmarks yet."
            : "Press this button on a browser and the changes made there also reach the reference, then every other "
              "browser: its arrow turns violet. The first time, Quendral shows what will reach the reference and "
              "waits for your OK.";
    // The text takes all the width the icon leaves. The icon stays aligned to the top of the
    // possibly wrapped text.
    layout->addWidget(ui::captionLabel(ui::text(key), ui::ColorRole::secondary, "twoWayText", row, font()), 1);
    return row;
}

}  // namespace quendral
