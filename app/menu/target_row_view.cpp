/*
 * Builds and updates the widgets of one target's row from a TargetRowContent value. The
 * constructor makes the header with its two-way and stop-keeping buttons inside a vertical column,
 * where slots 0, 1 and 2 hold the header, the status block and the two-way line. setContent
 * compares the new content with the stored one group by group and always refreshes the header in
 * place. It rebuilds the status block or the two-way line only when their fields changed, swapping
 * the new widget into the same slot. Button clicks leave as signals; a confirmation calls the
 * actions itself.
 */
#include "app/menu/target_row_view.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/menu/confirmation_view.h"
#include "app/menu/sync_tree_header.h"
#include "app/ui/borderless_button.h"
#include "app/ui/font_role.h"
#include "app/ui/plain_text.h"
#include "app/ui/push_button.h"
#include "app/ui/symbol_label.h"
#include "app/ui/symbol_view.h"
#include "app/ui/texts.h"
#include "app/ui/tinted_label.h"
#include "app/ui/two_way_icon.h"
#include "app/ui/wrapping_label.h"

namespace quendral {
namespace {

// A margin-free vertical box; buildStatus relies on its layout being a QVBoxLayout when it casts
// block->layout().
QWidget* column(QWidget* parent, int spacing) {
    auto* widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return widget;
}

// The application font is passed as the base font here, not the parent block's font.
ui::WrappingLabel* secondaryCaption(const QString& text, const std::string& name, QWidget* parent) {
    return ui::captionLabel(text, ui::ColorRole::secondary, name.c_str(), parent, QGuiApplication::font());
}

ui::SymbolLabel* symbolLabel(const TargetRowContent::Label& content, const char* name, QWidget* parent) {
    auto* label = new ui::SymbolLabel(content.symbol, content.text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QPushButton* pushButton(const char* key, const char* name, bool enabled, QWidget* parent) {
    QPushButton* button = ui::pushButton(key, name, parent);
    button->setEnabled(enabled);
    return button;
}

// Replaces `old` (if any) by `fresh` at the same place of `layout`; the old
// widget goes later, as one of its buttons may be calling.
void replace(QVBoxLayout* layout, QWidget*& old, QWidget* fresh, int index) {
    if (old != nullptr) {
        layout->removeWidget(old);
        // removeWidget leaves the widget a visible child, so it is hidden at once rather than
        // painted until deleteLater runs.
        old->hide();
        old->deleteLater();
    }
    // `old` refers to the member slot (status_ or twoWayLine_), so after this the view holds the
    // fresh widget.
    old = fresh;
    layout->insertWidget(index, fresh);
}

}  // namespace

TargetRowView::TargetRowView(const ui::BrowserIconSource& icons, SyncTreeActions& actions, std::string profileID,
                             const TargetRowContent& content, QWidget* parent)
    : QWidget(parent), actions_(actions), profileID_(std::move(profileID)), content_(content) {
    QFont title3 = ui::font(ui::FontRole::title3);
    // The icon is kept so showHeader can change its look without rebuilding the button.
    twoWayIcon_ = new ui::TwoWayIcon(content.twoWayLook, title3);
    twoWayButton_ = new ui::BorderlessButton(twoWayIcon_);
    twoWayButton_->setObjectName(QStringLiteral("twoWayButton"));
    twoWayButton_->setAccessibleName(ui::text("Two-way sync"));
    twoWayButton_->setCheckable(true);
    // content_.twoWayListed is read at click time, so the signal carries the value of the content
    // currently drawn.
    connect(twoWayButton_, &QAbstractButton::clicked, this, [this] { emit twoWayClicked(content_.twoWayListed); });

    // Sized to the title3 line height, the same font the two-way icon is built with, so both
    // buttons match.
    auto* stopSymbol = new ui::SymbolView(ui::Symbol::checkmarkCircleFill, {ui::ColorRole::accent, 1.0},
                                          QFontMetrics(title3).height());
    auto* stopKeeping = new ui::BorderlessButton(stopSymbol);
    stopKeeping->setObjectName(QStringLiteral("stopKeepingButton"));
    QString stopText = ui::text("Stop keeping this profile equal");
    stopKeeping->setToolTip(ui::plainToolTip(stopText));
    stopKeeping->setAccessibleName(stopText);
    connect(stopKeeping, &QAbstractButton::clicked, this, &TargetRowView::stopKeepingClicked);

    auto* trailing = new QWidget;
    auto* buttons = new QHBoxLayout(trailing);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(6);
    buttons->addWidget(twoWayButton_, 0, Qt::AlignVCenter);
    buttons->addWidget(stopKeeping, 0, Qt::AlignVCenter);

    // The trailing widget with both buttons is handed to the header, which places it beside the
    // title.
    header_ = new SyncTreeHeader(icons, content.app, iconSize, content.title, content.detail, trailing, this);
    header_->setObjectName(QStringLiteral("targetHeader"));
    QFont semibold = header_->title().font();
    semibold.setWeight(QFont::DemiBold);
    header_->title().setFont(semibold);

    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(6);
    column_->addWidget(header_);
    // Order matters: the header sits at index 0 first. buildStatus then inserts at 1 and
    // buildTwoWayLine at 2. With status_ and twoWayLine_ still null, replace only inserts.
    showHeader();
    buildStatus();
    buildTwoWayLine();
}

// Header and button fields are not compared, because showHeader only sets properties and runs on
// every call. A changed confirmation rebuilds the whole status block, so a new ConfirmationView
// replaces the old one.
void TargetRowView::setContent(const TargetRowContent& content) {
    bool statusChanged = content.confirmation != content_.confirmation || content.statusLabel != content_.statusLabel ||
                         content.syncedCounts != content_.syncedCounts ||
                         content.standbyExplanation != content_.standbyExplanation ||
                         content.counterLines != content_.counterLines || content.copiesLine != content_.copiesLine ||
                         content.actionsEnabled != content_.actionsEnabled;
    bool twoWayChanged = content.twoWayLabel != content_.twoWayLabel ||
                         content.sentToReference != content_.sentToReference ||
                         content.twoWayExplanation != content_.twoWayExplanation;
    // Stored before the builders run, as they read content_ rather than the argument.
    content_ = content;
    showHeader();
    if (statusChanged) buildStatus();
    if (twoWayChanged) buildTwoWayLine();
}

void TargetRowView::showHeader() {
    header_->setApp(content_.app);
    header_->setTitle(content_.title);
    header_->setDetail(content_.detail);
    twoWayIcon_->setLook(content_.twoWayLook);
    twoWayButton_->setToolTip(ui::plainToolTip(content_.twoWayToolTip));
    // Selected while two-way sync is on, whatever a click toggled.
    const QSignalBlocker blocker(twoWayButton_);
    twoWayButton_->setChecked(content_.twoWaySelected);
}

// Builds a fresh block each time. A confirmation replaces the label and standby parts, and counter
// lines and the copies line follow in either case. For example, a waiting target with no counts
// gets an empty layout, so the block is hidden but still fills slot 1 of the column.
void TargetRowView::buildStatus() {
    QWidget* block = column(this, 4);
    block->setObjectName(QStringLiteral("statusBlock"));
    block->setFont(ui::font(ui::FontRole::callout));
    // The cast holds because column() always installs a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(block->layout());
    if (content_.confirmation) {
        auto* confirmation = new ConfirmationView(actions_, *content_.confirmation, profileID_, block);
        confirmation->setObjectName(QStringLiteral("confirmation"));
        layout->addWidget(confirmation);
    } else if (content_.statusLabel) {
        QWidget* element = column(block, 2);
        auto* elementLayout = element->layout();
        elementLayout->addWidget(symbolLabel(*content_.statusLabel, "statusLine", element));
        if (content_.syncedCounts) {
            auto* counts = new ui::WrappingLabel(*content_.syncedCounts, element);
            counts->setObjectName(QStringLiteral("syncedCounts"));
            counts->setFont(ui::font(ui::FontRole::caption));
            elementLayout->addWidget(counts);
        }
        layout->addWidget(element);
        if (content_.standbyExplanation) {
            layout->addWidget(secondaryCaption(*content_.standbyExplanation, "standbyExplanation", block));
            // Enabled from actionsEnabled, so the button is greyed while the source is busy.
            QPushButton* useThisMac =
                pushButton("Use this Computer", "useThisMacButton", content_.actionsEnabled, block);
            connect(useThisMac, &QPushButton::clicked, this, &TargetRowView::useThisMacClicked);
            layout->addWidget(useThisMac, 0, Qt::AlignLeft);
        }
    }
    for (const TargetRowContent::Line& line : content_.counterLines) {
        layout->addWidget(secondaryCaption(line.text, line.name, block));
    }
    if (content_.copiesLine) {
        auto* copies = new QWidget(block);
        auto* row = new QHBoxLayout(copies);
        row->setContentsMargins(0, 0, 0, 0);
        // Stretch 1 gives the caption the spare width. Top alignment keeps the button level with
        // the caption's first line when the caption wraps.
        row->addWidget(secondaryCaption(*content_.copiesLine, "copiesLine", copies), 1, Qt::AlignTop);
        QPushButton* remove =
            pushButton("Remove the copies", "removeCopiesButton", content_.actionsEnabled, copies);
        connect(remove, &QPushButton::clicked, this, &TargetRowView::removeCopiesClicked);
        row->addWidget(remove, 0, Qt::AlignTop);
        layout->addWidget(copies);
    }
    // A target that waits with nothing counted shows its header alone.
    block->setVisible(!layout->isEmpty());
    // Index 1 keeps the status right under the header.
    replace(column_, status_, block, 1);
}

// The two-way label, with its optional sent line, comes first; the explanation is shown only
// without a label.
void TargetRowView::buildTwoWayLine() {
    QWidget* line = column(this, 2);
    line->setObjectName(QStringLiteral("twoWayLine"));
    line->setFont(ui::font(ui::FontRole::caption));
    auto* layout = line->layout();
    if (content_.twoWayLabel) {
        ui::SymbolLabel* label = symbolLabel(*content_.twoWayLabel, "twoWayLabel", line);
        // Tinted secondary so the label reads as a caption next to the status line above it.
        label->setTint({ui::ColorRole::secondary, 1.0});
        layout->addWidget(label);
        if (content_.sentToReference) {
            layout->addWidget(secondaryCaption(*content_.sentToReference, "sentToReferenceLine", line));
        }
    } else if (content_.twoWayExplanation) {
        layout->addWidget(secondaryCaption(*content_.twoWayExplanation, "twoWayExplanation", line));
    }
    line->setVisible(!layout->isEmpty());
    // Index 2 keeps the line below the status block, whose slot always holds a widget, hidden or
    // not.
    replace(column_, twoWayLine_, line, 2);
}

}  // namespace quendral
