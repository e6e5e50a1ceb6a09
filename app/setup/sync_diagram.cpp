/*
 * Lays out the sync diagram as three fixed-width parts in a row: the reference card, an ArrowArea
 * that paints one curve per candidate, and a column of candidate rows. The static arrows()
 * computes the curves from the candidates and the area's size, using the same row height and
 * spacing as the column. Both centre the block of rows vertically, so each arrow ends at the
 * middle of its row. Rows hold buttons that pass the row's BrowserApp to the toggle or two-way
 * action. The diagram keeps no selection state of its own and only shows the candidates it was
 * built with.
 */
#include "app/setup/sync_diagram.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/setup/rounded_panel.h"
#include "app/ui/browser_icon.h"
#include "app/ui/font_role.h"
#include "app/ui/plain_text.h"
#include "app/ui/symbol_view.h"
#include "app/ui/texts.h"
#include "app/ui/tinted_label.h"
#include "app/ui/wrapping_label.h"

namespace quendral {

// The area between the reference card and the rows, where the arrows run.
class SyncDiagram::ArrowArea : public QWidget {
public:
    // The area is created as the diagram's child, so the diagram it refers to outlives it.
    ArrowArea(const SyncDiagram& diagram, QWidget* parent) : QWidget(parent), diagram_(diagram) {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The arrows are recomputed from the current size on every paint.
        for (const Arrow& arrow :
             arrows(diagram_.candidates_, width(), height(), diagram_.rowHeight_, diagram_.spacing_)) {
            QColor colour = ui::resolve(arrow.tint, palette());
            QPen pen(colour, arrow.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
            pen.setMiterLimit(10);
            if (!arrow.dash.empty()) {
                // Qt counts dashes in line widths.
                QList<qreal> pattern;
                // E.g. a dash of {4, 5} at line width 1.2 becomes {3.33, 4.17}, so the drawn
                // dashes are still 4 and 5 points long.
                for (double length : arrow.dash) pattern << length / arrow.lineWidth;
                pen.setDashPattern(pattern);
            }
            painter.strokePath(arrow.curve, pen);
            if (arrow.head) painter.fillPath(*arrow.head, colour);
        }
    }

    void changeEvent(QEvent* event) override {
        // Arrow colours are resolved from the palette when painting, so a palette change needs a
        // repaint.
        if (event->type() == QEvent::PaletteChange) update();
        QWidget::changeEvent(event);
    }

private:
    const SyncDiagram& diagram_;
};

int SyncDiagram::diagramHeight(int count, qreal rowHeight, qreal spacing) {
    // E.g. 3 rows of 44 with spacing 10 give 3 × 54 − 10 = 152; one row gives 44 and zero rows
    // give −10, both raised to minimumHeight.
    const qreal column = (rowHeight + spacing) * count - spacing;
    return static_cast<int>(std::max<qreal>(minimumHeight, column));
}

std::vector<SyncDiagram::Arrow> SyncDiagram::arrows(const std::vector<Candidate>& candidates, qreal width, qreal height,
                                                    qreal rowHeight, qreal spacing) {
    std::vector<Arrow> result;
    // With no candidates there are no arrows.
    if (candidates.empty()) return result;
    const qreal pitch = rowHeight + spacing;
    // This offset centres the rows in the area just as the stretches in the column do. E.g. with
    // height 140 and one 44-pixel row, top is 48 and the row's centre is at 70.
    const qreal top = (height - (pitch * static_cast<qreal>(candidates.size()) - spacing)) / 2;
    // Every arrow leaves from one point, 4 pixels in, at the area's vertical middle.
    const QPointF start(4, height / 2);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& candidate = candidates[i];
        const qreal y = rowHeight / 2 + top + pitch * static_cast<qreal>(i);
        Arrow arrow;
        // The curve stops 8 pixels short of the edge; the head of a chosen row spans width − 12 to
        // width − 2, so the curve ends inside it.
        arrow.end = QPointF(width - 8, y);
        arrow.curve.moveTo(start);
        // The first control point sits at the start's height and the second at the row's height,
        // so each curve leaves and arrives level.
        arrow.curve.cubicTo(QPointF(0.55 * width, height / 2), QPointF(0.45 * width, y), arrow.end);
        if (candidate.isSelected) {
            arrow.solid = true;
            // The two-way colour is used only when the look is on; off and unavailable draw in the
            // accent colour.
            const bool twoWay = candidate.twoWay == ui::TwoWayIcon::Look::on;
            arrow.tint = {twoWay ? ui::ColorRole::twoWay : ui::ColorRole::accent, 1.0};
            arrow.lineWidth = 2.5;
            QPainterPath head;
            head.moveTo(width - 2, y);
            head.lineTo(width - 12, y - 6);
            head.lineTo(width - 12, y + 6);
            head.closeSubpath();
            arrow.head = head;
        } else {
            arrow.tint = {ui::ColorRole::secondary, 0.35};
            arrow.lineWidth = 1.2;
            // Rows that are not chosen get a thin, faint, dashed line with no head.
            arrow.dash = {4, 5};
        }
        result.push_back(std::move(arrow));
    }
    return result;
}

QString SyncDiagram::twoWayHelp(ui::TwoWayIcon::Look look) {
    switch (look) {
    case ui::TwoWayIcon::Look::unavailable:
        return ui::text(
            "Two-way sync works when the reference is Chrome or another browser with the Quendral extension: "
            "Quendral can't write to Safari's bookmarks yet");
    case ui::TwoWayIcon::Look::off:
        return ui::text("Also take the changes made in this browser to the reference");
    case ui::TwoWayIcon::Look::on:
        return ui::text("Changes made in this browser also reach the reference. Click to stop");
    }
    // Reached only for a look value that no case lists, giving an empty tooltip.
    return {};
}

SyncDiagram::SyncDiagram(const ui::BrowserIconSource& icons, BrowserApp reference, std::vector<Candidate> candidates,
                         Action toggle, Action toggleTwoWay, qreal rowHeight, qreal spacing, QWidget* parent)
    : QWidget(parent),
      reference_(std::move(reference)),
      candidates_(std::move(candidates)),
      toggle_(std::move(toggle)),
      toggleTwoWay_(std::move(toggleTwoWay)),
      rowHeight_(rowHeight),
      spacing_(spacing) {
    // All three parts share this height, so the card, the arrows and the rows line up.
    const int totalHeight = diagramHeight(static_cast<int>(candidates_.size()), rowHeight_, spacing_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* referencePart = new QWidget(this);
    referencePart->setFixedSize(referenceWidth, totalHeight);
    auto* referenceLayout = new QVBoxLayout(referencePart);
    referenceLayout->setContentsMargins(0, 0, 0, 0);
    // The stretches on both sides centre the card vertically.
    referenceLayout->addStretch(1);
    referenceLayout->addWidget(referenceCard(icons));
    referenceLayout->addStretch(1);
    row->addWidget(referencePart);

    auto* area = new ArrowArea(*this, this);
    area->setObjectName(QStringLiteral("arrows"));
    area->setFixedSize(arrowsWidth, totalHeight);
    row->addWidget(area);

    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("candidates"));
    column->setFixedSize(columnWidth, totalHeight);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    // This spacing and the stretches around the rows must match what arrows() assumes, or arrows
    // will miss their rows' centres.
    columnLayout->setSpacing(static_cast<int>(spacing_));
    columnLayout->addStretch(1);
    for (const Candidate& candidate : candidates_) columnLayout->addWidget(candidateRow(icons, candidate));
    columnLayout->addStretch(1);
    row->addWidget(column);
    // The fixed width is 150 + 120 + 250 = 520.
    setFixedSize(referenceWidth + arrowsWidth + columnWidth, totalHeight);
}

QWidget* SyncDiagram::referenceCard(const ui::BrowserIconSource& icons) {
    auto* card = new RoundedPanel({14, {ui::ColorRole::accent, 0.08}, {ui::ColorRole::accent, 0.5}, 1.5});
    card->setObjectName(QStringLiteral("referenceCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(6);
    column->addWidget(new ui::BrowserIcon(icons, reference_, 64, card), 0, Qt::AlignHCenter);
    auto* name = new QLabel(card);
    name->setObjectName(QStringLiteral("referenceName"));
    ui::setPlainText(*name, ui::verbatim(reference_.name));
    name->setFont(ui::font(ui::FontRole::headline, font()));
    name->setAlignment(Qt::AlignHCenter);
    name->setWordWrap(true);
    column->addWidget(name);
    auto* caption = ui::captionLabel(ui::text("Reference"), ui::ColorRole::secondary, nullptr, card, font());
    auto* captionRow = new QHBoxLayout;
    captionRow->addStretch(1);
    captionRow->addWidget(caption);
    captionRow->addStretch(1);
    column->addLayout(captionRow);
    card->setFixedWidth(referenceWidth);
    return card;
}

QWidget* SyncDiagram::candidateRow(const ui::BrowserIconSource& icons, const Candidate& candidate) {
    const bool selected = candidate.isSelected;
    auto* row = new RoundedPanel(
        {10, selected ? ui::Tint{ui::ColorRole::accent, 0.1} : ui::Tint{ui::ColorRole::secondary, 0.06},
         selected ? ui::Tint{ui::ColorRole::accent, 0.6} : ui::Tint{ui::ColorRole::clear, 1.0}, 1.5});
    row->setObjectName(QString::fromStdString("row-" + candidate.app.id));
    // The row's height is the rowHeight_ that arrows() uses to place the row's centre, cut to
    // whole pixels.
    row->setFixedSize(columnWidth, static_cast<int>(rowHeight_));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* main = new FaceButton({}, row);
    main->setObjectName(QStringLiteral("mainButton"));
    auto* face = new QHBoxLayout(main);
    // The right margin is dropped when the selection mark follows and takes its place.
    face->setContentsMargins(12, 0, toggle_ ? 0 : 12, 0);
    face->setSpacing(10);
    face->addWidget(new ui::BrowserIcon(icons, candidate.app, 30, main));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* name = new QLabel(main);
    name->setObjectName(QStringLiteral("name"));
    ui::setPlainText(*name, ui::verbatim(candidate.app.name));
    QFont nameFont = ui::font(ui::FontRole::body, font());
    // A chosen row's name is set in demibold.
    nameFont.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    name->setFont(nameFont);
    texts->addWidget(name);
    if (candidate.note) {
        texts->addWidget(ui::captionLabel(*candidate.note, ui::ColorRole::secondary, "note", main, font()));
    }
    face->addLayout(texts);
    face->addStretch(1);
    face->addSpacing(6);
    main->setAccessibleName(ui::verbatim(candidate.app.name));
    main->setCheckable(true);
    main->setChecked(selected);
    // Without toggle_ the button is disabled but still shows whether the row is chosen.
    main->setEnabled(static_cast<bool>(toggle_));
    main->faceComplete();
    main->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Each lambda captures a copy of the app rather than a reference to the candidate.
    const BrowserApp app = candidate.app;
    if (toggle_) connect(main, &QAbstractButton::clicked, this, [this, app] { toggle_(app); });
    layout->addWidget(main, 1);

    const QFont title3 = ui::font(ui::FontRole::title3, font());
    // The two-way button exists only when the candidate has a look and a two-way action was given.
    if (candidate.twoWay && toggleTwoWay_) {
        auto* twoWay = new FaceButton({}, row);
        twoWay->setObjectName(QStringLiteral("twoWayButton"));
        auto* twoWayFace = new QHBoxLayout(twoWay);
        twoWayFace->setContentsMargins(3, 0, 3, 0);
        twoWayFace->addWidget(new ui::TwoWayIcon(*candidate.twoWay, title3, twoWay), 0, Qt::AlignVCenter);
        twoWay->setToolTip(ui::plainToolTip(twoWayHelp(*candidate.twoWay)));
        twoWay->setAccessibleName(ui::text("Two-way sync"));
        twoWay->setCheckable(true);
        // The button shows checked only in the on look, yet a click calls toggleTwoWay_ in every
        // look.
        twoWay->setChecked(*candidate.twoWay == ui::TwoWayIcon::Look::on);
        twoWay->faceComplete();
        twoWay->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        connect(twoWay, &QAbstractButton::clicked, this, [this, app] { toggleTwoWay_(app); });
        layout->addWidget(twoWay);
    }
    // The mark appears only when rows can be chosen.
    if (toggle_) {
        auto* mark = new FaceButton({}, row);
        mark->setObjectName(QStringLiteral("selectionMark"));
        auto* markFace = new QHBoxLayout(mark);
        markFace->setContentsMargins(3, 0, 12, 0);
        // The symbol is sized to the title3 line height, the same font given to the two-way icon,
        // so both marks match.
        markFace->addWidget(new ui::SymbolView(selected ? ui::Symbol::checkmarkCircleFill : ui::Symbol::circle,
                                               {selected ? ui::ColorRole::accent : ui::ColorRole::secondary, 1.0},
                                               QFontMetrics(title3).height(), mark),
                            0, Qt::AlignVCenter);
        // The main button already says everything; the mark only repeats it.
        mark->setFocusPolicy(Qt::NoFocus);
        mark->faceComplete();
        mark->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        // A click on the mark runs the same action as the main button.
        connect(mark, &QAbstractButton::clicked, this, [this, app] { toggle_(app); });
        layout->addWidget(mark);
    }
    return row;
}

}  // namespace quendral
