/*
 * Builds the Cleanup tab's widgets once, then redraws them from a CleanupSettingsState snapshot
 * taken of the model. Every change signal of the model, and the coordinator's reference and busy
 * signals, only schedules a refresh through the coalescer, so several changes in one turn of the
 * event loop give a single redraw. apply rebuilds the list rows only when the sections' structure
 * or words differ from the last state; otherwise it just sets the ticks with signals blocked, so
 * the box the user clicked keeps its focus. Row boxes, buttons and the removal dialog call back
 * into the model, and the search and removal tasks they start are not tied to the widget's life.
 */
#include "app/cleanup/cleanup_settings.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/ui/alerts.h"
#include "app/ui/color.h"
#include "app/ui/elided_label.h"
#include "app/ui/font_role.h"
#include "app/ui/plain_text.h"
#include "app/ui/push_button.h"
#include "app/ui/refresh_coalescer.h"
#include "app/ui/symbol_label.h"
#include "app/ui/texts.h"
#include "app/ui/tinted_label.h"
#include "app/ui/wrapping_label.h"

namespace quendral {
namespace {

// Fixed height of the list area, which holds the scroll area and the centred empty text, so it
// stays the same height whatever the number of rows.
constexpr int listHeight = 300;

// One line of text in a role's font and colour, as wide as its text.
ui::ElidedLabel* line(const char* name, ui::FontRole role, ui::ColorRole colour, QWidget* parent) {
    // Created empty: callers set the text later, as fillList does for headers and apply does for
    // the check count and the selected count.
    auto* label = new ui::ElidedLabel({}, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(ui::font(role, parent->font()));
    label->setTint({colour, 1.0});
    // The fixed vertical policy keeps the label one line tall inside the row layouts.
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return label;
}

// The rows' structure and words, without their ticks: equal lists are ticked
// in place, so the box the user clicked keeps its focus.
bool sameRows(const std::vector<CleanupSettingsState::Section>& a,
              const std::vector<CleanupSettingsState::Section>& b) {
    // Any difference in section count, a header's words or a section's row count means a rebuild;
    // for example "(3 copies)" becoming "(2 copies)" rebuilds even when no row's tick changed.
    if (a.size() != b.size()) return false;
    for (std::size_t section = 0; section < a.size(); ++section) {
        if (a[section].header != b[section].header || a[section].rows.size() != b[section].rows.size()) return false;
        for (std::size_t index = 0; index < a[section].rows.size(); ++index) {
            // Copies rather than references, so clearing `checked` below leaves both states
            // untouched; two lists that differ only in one row's tick compare as the same and are
            // only re-ticked.
            CleanupSettingsState::Row left = a[section].rows[index];
            CleanupSettingsState::Row right = b[section].rows[index];
            left.checked = right.checked = false;
            if (!(left == right)) return false;
        }
    }
    return true;
}

// One bookmark: its box (unless the reference cannot be written) and its
// words; a click anywhere on the words flips the box, as on its label.
class CleanupRow : public QWidget {
public:
    // The object names carry the bookmark id, so each row and its box can be found by id.
    CleanupRow(const CleanupSettingsState::Row& row, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("row:") + ui::verbatim(row.item.id));
        QString address = ui::verbatim(row.item.url);
        setToolTip(ui::plainToolTip(address));
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(6, 3, 6, 3);
        line->setSpacing(6);
        // `checkable` is false when the coordinator's reference is Safari; then `box_` stays null,
        // the row shows words only, and both mouse overrides pass the events on unchanged.
        if (row.checkable) {
            box_ = new QCheckBox(this);
            box_->setObjectName(QStringLiteral("check:") + ui::verbatim(row.item.id));
            box_->setAccessibleName(row.title);
            box_->setToolTip(ui::plainToolTip(address));
            box_->setChecked(row.checked);
            line->addWidget(box_, 0, Qt::AlignTop);
        }
        auto* words = new QVBoxLayout;
        words->setSpacing(1);
        auto* title = new ui::ElidedLabel(row.title, this);
        title->setObjectName(QStringLiteral("title"));
        words->addWidget(title);
        auto* location = new ui::ElidedLabel(row.location, this);
        location->setObjectName(QStringLiteral("location"));
        location->setFont(ui::font(ui::FontRole::caption, font()));
        location->setTint({ui::ColorRole::secondary, 1.0});
        words->addWidget(location);
        if (row.note) {
            ui::WrappingLabel* note = ui::captionLabel(*row.note, ui::ColorRole::secondary, "note", this);
            note->setToolTip(ui::plainToolTip(address));
            words->addWidget(note);
        }
        // The row's tooltip is the address, wherever the pointer rests.
        title->setToolTip(ui::plainToolTip(address));
        location->setToolTip(ui::plainToolTip(address));
        line->addLayout(words, 1);
    }

    QCheckBox* box() const { return box_; }

protected:
    // The press is swallowed on a checkable row so the matching release comes back here; the flip
    // itself waits for the release.
    void mousePressEvent(QMouseEvent* event) override {
        if (box_ != nullptr && event->button() == Qt::LeftButton) {
            event->accept();
            return;
        }
        QWidget::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Only a release inside the row flips the box, so pressing and then dragging off the row
        // cancels, as with a button; `click()` emits `toggled`, which makeRow connects to the
        // model's setSelected.
        if (box_ != nullptr && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            box_->click();
        }
        QWidget::mouseReleaseEvent(event);
    }

private:
    QCheckBox* box_ = nullptr;
};

}  // namespace

CleanupSettings::CleanupSettings(CleanupModel& cleanup, ui::Alerts& alerts, QWidget* parent)
    : QWidget(parent), cleanup_(cleanup), alerts_(alerts), refresh_(new ui::RefreshCoalescer([this] { refresh(); }, this)) {
    build();
    auto schedule = [this] { refresh_->schedule(); };
    // Every change signal the model declares leads to the same coalesced refresh, so a burst of
    // changes in one turn draws once.
    for (auto signal : {&CleanupModel::referenceChanged, &CleanupModel::duplicatesChanged, &CleanupModel::brokenChanged,
                        &CleanupModel::searchedChanged, &CleanupModel::isReadingChanged, &CleanupModel::checkingChanged,
                        &CleanupModel::linksCheckedChanged, &CleanupModel::networkSuspectChanged,
                        &CleanupModel::isRemovingChanged, &CleanupModel::messageChanged,
                        &CleanupModel::selectionChanged}) {
        // The coalescer is the context object: the connections end with it, and the refresh runs
        // on its thread.
        connect(&cleanup_, signal, refresh_, schedule);
    }
    // The coordinator's reference and busy state feed the Find and Check Links buttons, whether
    // removal is offered, Remove's enablement and the empty text; the model's own signals do not
    // cover these.
    connect(&cleanup_.sync(), &CleanupCoordinator::referenceChanged, refresh_, schedule);
    connect(&cleanup_.sync(), &CleanupCoordinator::isBusyChanged, refresh_, schedule);
    // First draw at once; `built_` is still false, so apply fills the list.
    refresh();
}

QSize CleanupSettings::sizeHint() const {
    // Every settings tab shares one width; only the height comes from the layout.
    return {settingsTabWidth, QWidget::sizeHint().height()};
}

void CleanupSettings::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);

    auto* explanation = new ui::WrappingLabel(
        ui::text("Bookmarks saved more than once, and links that no longer work, in the reference. Nothing goes "
                 "before you choose."),
        this);
    explanation->setObjectName(QStringLiteral("explanation"));
    explanation->setFont(ui::font(ui::FontRole::callout, font()));
    explanation->setTint({ui::ColorRole::secondary, 1.0});
    column->addWidget(explanation);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    find_ = ui::pushButton("Find Duplicates", "findButton", this);
    // Not tied to the tab: the search runs to its end even when the tab goes.
    connect(find_, &QPushButton::clicked, this, [this] { [[maybe_unused]] QCoro::Task<> search = cleanup_.find(); });
    actions->addWidget(find_);
    checkLinks_ = ui::pushButton("Check Links", "checkLinksButton", this);
    checkLinks_->setToolTip(
        ui::plainToolTip(ui::text("Asks each site whether the page is still there, as a browser would, without cookies")));
    connect(checkLinks_, &QPushButton::clicked, this, [this] { cleanup_.checkLinks(); });
    actions->addWidget(checkLinks_);
    // The progress bar, its count and Stop show only while a check runs, taking the place of Check
    // Links (see apply).
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("checkProgress"));
    progress_->setFixedWidth(120);
    progress_->setTextVisible(false);
    actions->addWidget(progress_);
    count_ = line("checkCount", ui::FontRole::caption, ui::ColorRole::secondary, this);
    actions->addWidget(count_);
    stop_ = ui::pushButton("Stop", "stopButton", this);
    connect(stop_, &QPushButton::clicked, this, [this] { cleanup_.stopChecking(); });
    actions->addWidget(stop_);
    spinner_ = new QProgressBar(this);
    spinner_->setObjectName(QStringLiteral("readingIndicator"));
    // A range of 0 to 0 makes the bar show an endless busy indicator, used while the reference is
    // read.
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(40, 10);
    actions->addWidget(spinner_);
    actions->addStretch(1);
    column->addLayout(actions);

    networkNote_ = new ui::SymbolLabel(
        ui::Symbol::wifiExclamationmark,
        ui::text("Most sites didn't answer: the network may be down. Nothing was selected; check again later."), this);
    networkNote_->setObjectName(QStringLiteral("networkNote"));
    networkNote_->setFont(ui::font(ui::FontRole::caption, font()));
    networkNote_->setTint({ui::ColorRole::orange, 1.0});
    column->addWidget(networkNote_);

    auto* list = new QWidget(this);
    list->setObjectName(QStringLiteral("list"));
    list->setFixedHeight(listHeight);
    // A one-cell grid stacks the scroll area and the empty text in the same place, the text
    // centred over the list.
    auto* stack = new QGridLayout(list);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(list);
    scroll->setObjectName(QStringLiteral("listScroll"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setBackgroundRole(QPalette::Base);
    // No parent here: setWidget below hands the content to the scroll area.
    listContent_ = new QWidget;
    listContent_->setBackgroundRole(QPalette::Base);
    listRows_ = new QVBoxLayout(listContent_);
    listRows_->setContentsMargins(4, 4, 4, 4);
    listRows_->setSpacing(2);
    // This closing stretch stays the last layout item; fillList inserts rows before it and
    // tickRows walks the items before it.
    listRows_->addStretch(1);
    scroll->setWidget(listContent_);
    stack->addWidget(scroll, 0, 0);
    emptyText_ = ui::tintedLabel({}, ui::ColorRole::secondary, "emptyText", list);
    // Lets clicks pass through the empty text to the list underneath.
    emptyText_->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(emptyText_, 0, 0, Qt::AlignCenter);
    column->addWidget(list);

    // The removal row is shown only when removal is possible; the Safari note takes its place
    // otherwise (see apply).
    removalRow_ = new QWidget(this);
    removalRow_->setObjectName(QStringLiteral("removalRow"));
    auto* removal = new QHBoxLayout(removalRow_);
    removal->setContentsMargins(0, 0, 0, 0);
    selectedCount_ = line("selectedCount", ui::FontRole::caption, ui::ColorRole::secondary, removalRow_);
    removal->addWidget(selectedCount_, 0, Qt::AlignVCenter);
    removal->addStretch(1);
    remove_ = ui::pushButton("Remove Selected…", "removeButton", removalRow_);
    connect(remove_, &QPushButton::clicked, this, [this] { confirmRemoval(); });
    removal->addWidget(remove_, 0, Qt::AlignVCenter);
    column->addWidget(removalRow_);

    safariNote_ = ui::captionLabel(
        ui::text("Quendral can't write to Safari's bookmarks yet: remove them in Safari, where the list says they are."),
        ui::ColorRole::secondary, "safariNote", this);
    column->addWidget(safariNote_);

    message_ = ui::captionLabel({}, ui::ColorRole::secondary, "message", this);
    column->addWidget(message_);
    column->addStretch(1);
}

void CleanupSettings::refresh() {
    if (refresh_->flush()) return;
    apply(CleanupSettingsState::of(cleanup_));
}

void CleanupSettings::apply(const CleanupSettingsState& state) {
    // The first apply always fills, since `built_` starts false; after that, the list is rebuilt
    // only when the rows differ in more than their ticks.
    if (!built_ || !sameRows(state.sections, state_.sections)) {
        fillList(state.sections);
    } else {
        tickRows(state.sections);
    }
    built_ = true;
    // Kept as the baseline for the next sameRows comparison; it is also what state() returns.
    state_ = state;

    find_->setEnabled(state.findEnabled);
    checkLinks_->setVisible(!state.progress);
    checkLinks_->setEnabled(state.checkLinksEnabled);
    progress_->setVisible(state.progress.has_value());
    count_->setVisible(state.progress.has_value());
    stop_->setVisible(state.progress.has_value());
    if (state.progress) {
        progress_->setRange(0, state.progress->maximum);
        progress_->setValue(state.progress->value);
        count_->setText(state.progress->count);
    }
    spinner_->setVisible(state.showsSpinner);
    networkNote_->setVisible(state.showsNetworkNote);
    emptyText_->setVisible(state.emptyText.has_value());
    emptyText_->setText(state.emptyText.value_or(QString()));
    removalRow_->setVisible(state.canRemove);
    selectedCount_->setText(state.selectedCount);
    remove_->setEnabled(state.removeEnabled);
    safariNote_->setVisible(!state.canRemove);
    message_->setVisible(state.message.has_value());
    message_->setText(state.message.value_or(QString()));
}

void CleanupSettings::fillList(const std::vector<CleanupSettingsState::Section>& sections) {
    // Everything above the closing stretch goes; new rows take its place.
    while (listRows_->count() > 1) {
        QLayoutItem* item = listRows_->takeAt(0);
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // Insertion index: headers and rows go in order, always ahead of the closing stretch.
    int at = 0;
    for (std::size_t index = 0; index < sections.size(); ++index) {
        const CleanupSettingsState::Section& section = sections[index];
        const char* name = section.kind == CleanupSettingsState::Section::Kind::duplicates ? "duplicatesHeader"
                                                                                          : "brokenHeader";
        ui::ElidedLabel* header = line(name, ui::FontRole::subheadline, ui::ColorRole::secondary, listContent_);
        QFont bold = header->font();
        bold.setBold(true);
        header->setFont(bold);
        header->setText(section.header);
        // The first header sits close to the top; each later one gets 10 pixels above it to set
        // the sections apart.
        header->setContentsMargins(6, index == 0 ? 2 : 10, 6, 2);
        listRows_->insertWidget(at++, header);
        for (const CleanupSettingsState::Row& row : section.rows) listRows_->insertWidget(at++, makeRow(row));
    }
}

QWidget* CleanupSettings::makeRow(const CleanupSettingsState::Row& row) {
    auto* widget = new CleanupRow(row, listContent_);
    if (QCheckBox* box = widget->box()) {
        // The item is captured by value, so the connection keeps its own copy whatever later
        // happens to `row` and the state.
        CleanupItem item = row.item;
        connect(box, &QCheckBox::toggled, this, [this, item](bool ticked) { cleanup_.setSelected(item, ticked); });
    }
    return widget;
}

void CleanupSettings::tickRows(const std::vector<CleanupSettingsState::Section>& sections) {
    // Rows follow the sections in order: one header, then its rows.
    int at = 0;
    for (const CleanupSettingsState::Section& section : sections) {
        ++at;
        for (const CleanupSettingsState::Row& row : section.rows) {
            auto* widget = static_cast<CleanupRow*>(listRows_->itemAt(at++)->widget());
            if (QCheckBox* box = widget->box()) {
                // Showing a tick must never reach back into the model.
                const QSignalBlocker blocker(box);
                box->setChecked(row.checked);
            }
        }
    }
}

void CleanupSettings::confirmRemoval() {
    // Stays true until the dialog's answer arrives, when the callback clears it.
    confirmsRemoval_ = true;
    ui::Alert alert{
        .title = CleanupSettings::removalTitle(cleanup_),
        .message = ui::text("Quendral saves a backup of the reference first. The other browsers follow at the next sync."),
        .buttons = {{ui::text("Remove"), ui::AlertButton::Role::destructive},
                    {ui::text("Cancel"), ui::AlertButton::Role::cancel}},
        .field = std::nullopt,
        .fieldPlaceholder = {},
    };
    // Guarded pointers, because the answer may come after the tab or the model has been destroyed;
    // each is checked before use.
    QPointer<CleanupSettings> self(this);
    QPointer<CleanupModel> cleanup(&cleanup_);
    alerts_.show(this, alert, [self, cleanup](ui::AlertAnswer answer) {
        if (!self.isNull()) self->confirmsRemoval_ = false;
        // Not tied to the tab: the removal runs to its end even when the tab goes.
        if (answer.button == 0 && !cleanup.isNull()) {
            [[maybe_unused]] QCoro::Task<> removal = cleanup->removeSelected();
        }
    });
}

void CleanupSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A task of its own on the model, after this turn, whatever becomes of the tab.
    CleanupModel* cleanup = &cleanup_;
    // Queued with the model as context: the call runs after the show finishes, is dropped if the
    // model is gone, and does not depend on the tab surviving.
    QMetaObject::invokeMethod(
        cleanup,
        [cleanup] {
            // Checked when the queued call runs rather than at show time, since a link check may
            // have started in between.
            if (CleanupSettings::searchesWhenShown(*cleanup)) {
                [[maybe_unused]] QCoro::Task<> search = cleanup->find();
            }
        },
        Qt::QueuedConnection);
}

}  // namespace quendral
