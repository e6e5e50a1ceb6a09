/*
 * A settings tab that lists one profile's backups and snapshots, and lets the user restore,
 * export, show, save and delete them. The choices and in-progress flags live in state_. reload
 * reads the offered profiles and their backups from the coordinator into state_. refresh and apply
 * push state_ into the widgets, rebuilding the list only when its items changed. Restoring, saving
 * a snapshot and deleting go through alerts and QCoro tasks that hold QPointers, and check that
 * the view still exists before touching state_. Each path ends in refresh or reload so the
 * controls follow the new flags.
 */
#include "app/settings/backup_settings.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/ui/elided_label.h"
#include "app/ui/font_role.h"
#include "app/ui/plain_text.h"
#include "app/ui/push_button.h"
#include "app/ui/refresh_coalescer.h"
#include "app/ui/symbol_view.h"
#include "app/ui/texts.h"
#include "app/ui/tinted_label.h"
#include "app/ui/wrapping_label.h"
#include "core/model/bookmarks_html.h"
#include "core/support/atomic_file.h"

namespace quendral {
namespace {

// Each list item keeps its backup's path as a string in this role; the selection handler and
// selectRow match on it.
constexpr int pathRole = Qt::UserRole;
// An exported file is the user's own document, readable as any other.
constexpr mode_t exportMode = 0644;

// A one-line elided label whose font is the role applied to the parent's font, tinted with
// `colour`.
ui::ElidedLabel* line(const QString& text, const char* name, ui::FontRole role, ui::ColorRole colour,
                      QWidget* parent) {
    auto* label = new ui::ElidedLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(ui::font(role, parent->font()));
    label->setTint({colour, 1.0});
    return label;
}

QString pathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

QString errorText(std::exception_ptr error) {
    return ui::verbatim(SyncCoordinator::errorMessage(std::move(error)));
}

}  // namespace

// build must run before the connection and the first refresh, as apply uses the widgets it
// creates. Coordinator changes only schedule a refresh through the coalescer.
BackupSettings::BackupSettings(BackupsCoordinator& sync, ui::ViewEnvironment environment, DateStyle style,
                               QWidget* parent)
    : QWidget(parent),
      sync_(sync),
      environment_(environment),
      style_(std::move(style)),
      refresh_(new ui::RefreshCoalescer([this] { refresh(); }, this)) {
    build();
    connect(&sync_, &BackupsCoordinator::changed, refresh_, [this] { refresh_->schedule(); });
    refresh();
}

QSize BackupSettings::sizeHint() const {
    // The width is fixed at settingsTabWidth while the height comes from the layout.
    return {settingsTabWidth, QWidget::sizeHint().height()};
}

// Finds the selected path among the current items. A selection whose backup has left the list
// gives nothing, which disables the buttons that need one.
std::optional<BackupSettings::BackupItem> BackupSettings::selectedItem() const {
    if (!state_.selection) return std::nullopt;
    for (const BackupItem& item : state_.items) {
        if (item.url == *state_.selection) return item;
    }
    return std::nullopt;
}

void BackupSettings::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);

    column->addWidget(
        ui::captionLabel(ui::text("Before every change, Quendral saves the profile's bookmarks, with the reference's."),
                         ui::ColorRole::secondary, "explanation", this));

    pickerRow_ = new QWidget(this);
    pickerRow_->setObjectName(QStringLiteral("pickerRow"));
    auto* pickerLine = new QHBoxLayout(pickerRow_);
    pickerLine->setContentsMargins(0, 0, 0, 0);
    auto* pickerLabel = new QLabel(ui::text("Profile"), pickerRow_);
    picker_ = new QComboBox(pickerRow_);
    picker_->setObjectName(QStringLiteral("profilePicker"));
    pickerLabel->setBuddy(picker_);
    pickerLine->addWidget(pickerLabel);
    pickerLine->addWidget(picker_, 1);
    // activated fires only for the user's choice, so filling the picker in code does not call
    // chooseProfile.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) chooseProfile(picker_->itemData(index).toString().toStdString());
    });
    column->addWidget(pickerRow_);

    auto* listArea = new QWidget(this);
    listArea->setObjectName(QStringLiteral("listArea"));
    // Fixed height; the grid puts the list and the empty text in the same cell, so the text shows
    // over the empty list.
    listArea->setFixedHeight(listHeight);
    auto* stack = new QGridLayout(listArea);
    stack->setContentsMargins(0, 0, 0, 0);
    list_ = new QListWidget(listArea);
    list_->setObjectName(QStringLiteral("backupList"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only user changes arrive here, since fillList and selectRow block the list's signals while
    // they change it.
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        QList<QListWidgetItem*> chosen = list_->selectedItems();
        if (chosen.isEmpty()) {
            state_.selection.reset();
        } else {
            state_.selection = std::filesystem::path(chosen.front()->data(pathRole).toString().toStdString());
        }
        refresh();
    });
    stack->addWidget(list_, 0, 0);
    emptyText_ = ui::tintedLabel(ui::text("No backups yet: the first comes with the first change."),
                                 ui::ColorRole::secondary, "emptyText", listArea);
    // Lets clicks pass through the text to the list underneath.
    emptyText_->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(emptyText_, 0, 0, Qt::AlignCenter);
    column->addWidget(listArea);

    auto* actions = new QHBoxLayout;
    restore_ = ui::pushButton("Restore in the profile…", "restoreButton", this);
    connect(restore_, &QPushButton::clicked, this, [this] { prepareRestore(); });
    actions->addWidget(restore_, 0, Qt::AlignVCenter);
    export_ = new QToolButton(this);
    export_->setObjectName(QStringLiteral("exportMenu"));
    export_->setText(ui::buttonText(ui::text("Export as HTML")));
    export_->setPopupMode(QToolButton::InstantPopup);
    export_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* exportMenu = new QMenu(export_);
    exportProfile_ = exportMenu->addAction(ui::buttonText(ui::text("Profile bookmarks…")));
    exportProfile_->setObjectName(QStringLiteral("exportProfile"));
    connect(exportProfile_, &QAction::triggered, this, [this] { exportBackup(Export::profile); });
    exportReference_ = exportMenu->addAction(ui::buttonText(ui::text("Reference bookmarks…")));
    exportReference_->setObjectName(QStringLiteral("exportReference"));
    connect(exportReference_, &QAction::triggered, this, [this] { exportBackup(Export::reference); });
    export_->setMenu(exportMenu);
    actions->addWidget(export_, 0, Qt::AlignVCenter);
    actions->addStretch(1);
    showInFileManager_ = ui::pushButton("Show in Folder", "showInFinderButton", this);
    connect(showInFileManager_, &QPushButton::clicked, this, [this] { showInFileManager(); });
    actions->addWidget(showInFileManager_, 0, Qt::AlignVCenter);
    column->addLayout(actions);

    auto* snapshots = new QHBoxLayout;
    saveSnapshot_ = ui::pushButton("Save a Snapshot…", "saveSnapshotButton", this);
    saveSnapshot_->setToolTip(ui::plainToolTip(
        ui::text("A copy of this profile's bookmarks as they are now, with a name, kept until you delete it")));
    connect(saveSnapshot_, &QPushButton::clicked, this, [this] { startSnapshot(); });
    snapshots->addWidget(saveSnapshot_, 0, Qt::AlignVCenter);
    savingIndicator_ = new QProgressBar(this);
    savingIndicator_->setObjectName(QStringLiteral("savingIndicator"));
    // A range of 0 to 0 makes the bar an indeterminate busy indicator.
    savingIndicator_->setRange(0, 0);
    savingIndicator_->setTextVisible(false);
    savingIndicator_->setFixedSize(40, 10);
    snapshots->addWidget(savingIndicator_, 0, Qt::AlignVCenter);
    deleteSnapshot_ = ui::pushButton("Delete Snapshot…", "deleteSnapshotButton", this);
    connect(deleteSnapshot_, &QPushButton::clicked, this, [this] {
        if (std::optional<BackupItem> selected = selectedItem()) confirmDeletion(*selected);
    });
    snapshots->addWidget(deleteSnapshot_, 0, Qt::AlignVCenter);
    snapshots->addStretch(1);
    column->addLayout(snapshots);

    // The caption takes its numbers from BackupRetention::standard(), so the text follows the
    // retention counts.
    BackupRetention retention = BackupRetention::standard();
    column->addWidget(
        ui::captionLabel(ui::text("Quendral keeps the last %lld backups and the first of each day for %lld days. "
                                  "Snapshots stay until you delete them. An exported file opens in any browser: "
                                  "File \u203A Import Bookmarks.",
                                  {retention.latest, retention.days}),
                         ui::ColorRole::secondary, "retention", this));

    // Starts empty; apply shows it only when there is a message.
    message_ = ui::captionLabel({}, ui::ColorRole::orange, "message", this);
    column->addWidget(message_);
    column->addStretch(1);
}

void BackupSettings::refresh() {
    // apply runs only when flush returns false.
    if (refresh_->flush()) return;
    apply();
}

void BackupSettings::apply() {
    std::vector<std::string> offered = profiles(sync_);
    // The picker row appears only when there are at least two profiles to choose from.
    pickerRow_->setVisible(offered.size() >= 2);
    fillPicker(offered);
    // The list is rebuilt only on first use or when the items differ from those shown, so a
    // refresh for a flag keeps the existing row widgets.
    if (!listBuilt_ || state_.items != shownItems_) fillList();
    selectRow();
    emptyText_->setVisible(state_.items.empty());

    std::optional<BackupItem> selected = selectedItem();
    // Restore needs a selection, an idle coordinator, and no preview, pending confirmation or
    // restore of its own.
    restore_->setEnabled(selected.has_value() && !sync_.isBusy() && !restoreUnderWay());
    export_->setEnabled(selected.has_value());
    // Only a backup saved with the reference's copy offers the reference export.
    exportReference_->setEnabled(selected && selected->hasSafari);
    saveSnapshot_->setEnabled(state_.profile.has_value() && !state_.savingSnapshot);
    savingIndicator_->setVisible(state_.savingSnapshot);
    // Only snapshots can be deleted; plain backups hide the button.
    deleteSnapshot_->setVisible(selected && selected->snapshotName);
    // What the tab has to say of its own comes first; else why syncing is paused.
    std::optional<QString> message = state_.message;
    if (!message) {
        if (std::optional<std::string> unfinished = sync_.unfinishedRestore()) {
            message = unfinishedRestoreMessage(profileLabel(sync_, *unfinished));
        }
    }
    message_->setVisible(message.has_value());
    message_->setText(message.value_or(QString()));
}

// Builds the id and label pairs and rebuilds the combo box only when they differ from the last
// ones shown.
void BackupSettings::fillPicker(const std::vector<std::string>& offered) {
    std::vector<std::pair<std::string, QString>> entries;
    for (const std::string& id : offered) entries.emplace_back(id, profileLabel(sync_, id));
    // Showing the picker must never choose a profile.
    const QSignalBlocker blocker(picker_);
    if (entries != shownPicker_) {
        picker_->clear();
        for (const auto& [id, label] : entries) picker_->addItem(label, QString::fromStdString(id));
        shownPicker_ = std::move(entries);
    }
    // With no profile, or one the picker lacks, the index is -1 and the picker shows no choice.
    int current = state_.profile ? picker_->findData(QString::fromStdString(*state_.profile)) : -1;
    picker_->setCurrentIndex(current);
}

void BackupSettings::fillList() {
    // Blocked so clearing and refilling do not reach the selection handler and wipe
    // state_.selection.
    const QSignalBlocker blocker(list_);
    list_->clear();
    for (const BackupItem& item : state_.items) {
        auto* entry = new QListWidgetItem(list_);
        entry->setData(pathRole, pathText(item.url));
        QWidget* row = makeRow(item);
        list_->setItemWidget(entry, row);
        // Measured in place, with the fonts it has there.
        entry->setSizeHint(row->sizeHint());
    }
    // Recorded so apply can tell whether the next items need a rebuild.
    shownItems_ = state_.items;
    listBuilt_ = true;
}

// Makes the list's selection match state_.selection without emitting signals. If no item matches,
// the selection is cleared; setCurrentItem is called only when the match is not selected already.
void BackupSettings::selectRow() {
    const QSignalBlocker blocker(list_);
    QListWidgetItem* chosen = nullptr;
    for (int index = 0; index < list_->count(); ++index) {
        QListWidgetItem* entry = list_->item(index);
        if (state_.selection && entry->data(pathRole).toString() == pathText(*state_.selection)) chosen = entry;
    }
    if (chosen == nullptr) {
        list_->clearSelection();
    } else if (!chosen->isSelected()) {
        list_->setCurrentItem(chosen);
    }
    // On the selection colour, the row's words and pin take the selected text's colour.
    for (int index = 0; index < list_->count(); ++index) {
        QListWidgetItem* entry = list_->item(index);
        QWidget* row = list_->itemWidget(entry);
        // Rows other than the chosen one go back to a default palette, undoing an earlier
        // selection's colours.
        if (entry != chosen) {
            row->setPalette(QPalette());
            continue;
        }
        QPalette selected = list_->palette();
        // In the Active and Inactive groups, WindowText and Highlight both take the
        // HighlightedText colour.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            QColor text = selected.color(group, QPalette::HighlightedText);
            selected.setColor(group, QPalette::WindowText, text);
            selected.setColor(group, QPalette::Highlight, text);
        }
        row->setPalette(selected);
    }
}

// A snapshot row shows the pin and its name over the date; a plain backup shows only the date.
// Either kind adds the "with the reference" caption when it holds the reference's copy. The object
// name is "row:" plus the backup's file name.
QWidget* BackupSettings::makeRow(const BackupItem& item) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("row:") + QString::fromStdString(item.url.filename().string()));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(6);
    if (item.snapshotName) {
        int side = QFontMetrics(row->font()).height();
        auto* pin = new ui::SymbolView(ui::Symbol::pinFill, {ui::ColorRole::accent, 1.0}, side, row);
        pin->setObjectName(QStringLiteral("pin"));
        layout->addWidget(pin, 0, Qt::AlignVCenter);
        auto* words = new QVBoxLayout;
        words->setSpacing(1);
        auto* name = new ui::ElidedLabel(ui::verbatim(*item.snapshotName), row);
        name->setObjectName(QStringLiteral("name"));
        words->addWidget(name);
        words->addWidget(line(rowDate(item, style_), "date", ui::FontRole::caption, ui::ColorRole::secondary, row));
        layout->addLayout(words, 1);
    } else {
        auto* date = new ui::ElidedLabel(rowDate(item, style_), row);
        date->setObjectName(QStringLiteral("date"));
        layout->addWidget(date, 1, Qt::AlignVCenter);
    }
    if (item.hasSafari) {
        layout->addWidget(line(ui::text("with the reference"), "withReference", ui::FontRole::caption,
                               ui::ColorRole::secondary, row),
                          0, Qt::AlignVCenter);
    }
    return row;
}

void BackupSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each time the tab is shown, it reads the profiles and backups again.
    reload();
}

bool BackupSettings::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // The base class handles the event first; a layout request is then reported as contentChanged.
    if (event->type() == QEvent::LayoutRequest) emit contentChanged();
    return handled;
}

// Keeps the current profile if it is still offered, otherwise takes the first, or none when none
// are offered. It then lists that profile's backups, and falls back to the first item when the
// selection is missing or gone. For example, a selected backup that was pruned gives way to
// items.front().
void BackupSettings::reload() {
    std::vector<std::string> offered = profiles(sync_);
    std::optional<std::string> before = state_.profile;
    if (!state_.profile || std::find(offered.begin(), offered.end(), *state_.profile) == offered.end()) {
        state_.profile = offered.empty() ? std::nullopt : std::optional<std::string>(offered.front());
    }
    // Another profile's list starts at its own newest backup.
    if (before && state_.profile != before) state_.selection.reset();
    state_.items = state_.profile ? listBackups(sync_.backupStore(), *state_.profile) : std::vector<BackupItem>();
    if (!selectedItem()) {
        state_.selection = state_.items.empty() ? std::nullopt
                                                : std::optional<std::filesystem::path>(state_.items.front().url);
    }
    refresh();
}

// Choosing the current profile does nothing. Otherwise the selection is reset here, because reload
// compares against the profile already set and would not reset it.
void BackupSettings::chooseProfile(const std::string& profileID) {
    if (state_.profile == profileID) return;
    state_.profile = profileID;
    state_.selection.reset();
    reload();
}

// ---- Restore ----------------------------------------------------------------

bool BackupSettings::restoreUnderWay() const {
    // The three steps of a restore: previewing, pending (the confirmation is open) and restoring.
    return state_.previewing || state_.pending || state_.restoring;
}

void BackupSettings::prepareRestore() {
    std::optional<BackupItem> selected = selectedItem();
    // A press while one is under way would ask a second confirmation of the same restore.
    if (!selected || !state_.profile || restoreUnderWay()) return;
    // The flag is set before the task starts, so the refresh disables Restore right away.
    state_.previewing = true;
    refresh();
    // The task runs on its own; the handle is not kept.
    [[maybe_unused]] QCoro::Task<> task = previewTask(this, &sync_, *selected, *state_.profile);
}

// The arguments are taken by value and the pointers as QPointer, so they outlast the suspension. A
// view destroyed meanwhile ends the task without touching state_.
QCoro::Task<> BackupSettings::previewTask(QPointer<BackupSettings> self, QPointer<BackupsCoordinator> sync,
                                          BackupItem item, std::string profileID) {
    std::optional<SyncSummary> summary;
    std::exception_ptr error;
    try {
        QCoro::Task<SyncSummary> previewing = sync->previewRestore(item, profileID);
        summary = co_await previewing;
    } catch (...) {
        error = std::current_exception();
    }
    if (self.isNull()) co_return;
    self->state_.previewing = false;
    if (error) {
        // On failure, previewing is cleared and the error goes to the message line; no
        // confirmation is shown.
        self->state_.message = errorText(error);
        self->refresh();
        co_return;
    }
    self->state_.pending = PendingRestore{item, *summary};
    self->state_.message.reset();
    self->refresh();
    // Opens the confirmation only after pending is stored, so restoreUnderWay stays true while it
    // is open.
    self->confirmRestore(*self->state_.pending);
}

void BackupSettings::confirmRestore(const PendingRestore& pending) {
    // Button 0 is "Restore", which the answer's index is checked against.
    ui::Alert alert{
        .title = restoreTitle(pending.item, style_),
        .message = restoreMessage(pending.summary),
        .buttons = {{ui::text("Restore"), ui::AlertButton::Role::accept},
                    {ui::text("Cancel"), ui::AlertButton::Role::cancel}},
        .field = std::nullopt,
        .fieldPlaceholder = {},
    };
    QPointer<BackupSettings> self(this);
    // The item is copied for the callback because the callback resets state_.pending, which
    // `pending` refers to.
    BackupItem item = pending.item;
    environment_.alerts.show(this, alert, [self, item](ui::AlertAnswer answer) {
        if (self.isNull()) return;
        self->state_.pending.reset();
        if (answer.button == 0) {
            self->performRestore(item);
        } else {
            self->refresh();
        }
    });
}

void BackupSettings::performRestore(const BackupItem& item) {
    // A sync may have started while the confirmation was open; the restore
    // would write the same profile and its state at the same time.
    if (sync_.isBusy()) {
        state_.message = ui::verbatim(SyncCoordinator::RestoreError(SyncCoordinator::RestoreError::Kind::busy).what());
        refresh();
        return;
    }
    // The profile may have gone while the alert was open; the refresh then clears the flags from
    // the view.
    if (!state_.profile) {
        refresh();
        return;
    }
    state_.restoring = true;
    refresh();
    [[maybe_unused]] QCoro::Task<> task = restoreTask(this, &sync_, item, *state_.profile);
}

QCoro::Task<> BackupSettings::restoreTask(QPointer<BackupSettings> self, QPointer<BackupsCoordinator> sync,
                                          BackupItem item, std::string profileID) {
    std::optional<SyncSummary> summary;
    std::exception_ptr error;
    try {
        QCoro::Task<SyncSummary> restoring = sync->restore(item, profileID);
        summary = co_await restoring;
    } catch (...) {
        error = std::current_exception();
    }
    if (self.isNull()) co_return;
    self->state_.restoring = false;
    // When the coordinator is gone, restoring is cleared but no message or reload follows.
    if (sync.isNull()) co_return;
    self->state_.message = error ? errorText(error) : restoredMessage(*summary);
    // The restore saved the profile as it was first, even when it then failed.
    self->reload();
}

// ---- Export -------------------------------------------------------------------

void BackupSettings::exportBackup(Export kind) {
    // Exports either the profile's backup or its reference companion. A backup without a companion
    // gives no export.
    std::optional<BackupItem> selected = selectedItem();
    if (!selected) return;
    BackupStore store = sync_.backupStore();
    std::string html;
    try {
        if (kind == Export::profile) {
            html = BookmarksHTML::document(store.load(selected->url));
        } else {
            std::optional<std::filesystem::path> companion = store.safariBackup(selected->url);
            if (!companion) return;
            // The two top-level folder names are passed in translated, to the document writer.
            html = BookmarksHTML::document(store.loadSafari(*companion), ui::text("Favorites").toStdString(),
                                           ui::text("Bookmarks Menu").toStdString());
        }
    } catch (const std::exception& error) {
        // Said on the message line rather than leaving the click without an answer.
        state_.message = ui::textWith("This backup can't be read: %@", {ui::verbatim(error.what())});
        refresh();
        return;
    }
    // The suggested file name comes from the export kind and the backup's date.
    saveHTML(std::move(html), suggestedName(kind, selected->date));
}

void BackupSettings::saveHTML(std::string text, const QString& suggestedName) {
    ui::SaveRequest request{
        .title = ui::text("Export as HTML"),
        .suggestedName = suggestedName,
        .defaultSuffix = QStringLiteral("html"),
        .nameFilter = ui::text("HTML files (*.html *.htm)"),
        .directory = {},
    };
    QPointer<BackupSettings> self(this);
    // The text moves into the callback. A cancelled dialog gives no path, and nothing happens.
    environment_.saveDialog.ask(this, request, [self, text = std::move(text)](std::optional<QString> path) {
        if (!path) return;
        try {
            // Written atomically with exportMode. A write error reaches the message line only if
            // the view still exists.
            files::writeAtomically(std::filesystem::path(path->toStdString()), text, exportMode);
        } catch (const files::FileError& error) {
            if (self.isNull()) return;
            self->state_.message = ui::verbatim(error.what());
            self->refresh();
        }
    });
}

void BackupSettings::showInFileManager() {
    if (std::optional<BackupItem> selected = selectedItem()) {
        environment_.workspace.showInFileManager(selected->url);
        return;
    }
    // Nothing to show before the first backup made the folder.
    std::filesystem::path folder = sync_.backupStore().directory;
    std::error_code error;
    // The error_code form of is_directory does not throw; a missing folder just leaves the click
    // without effect.
    if (std::filesystem::is_directory(folder, error)) environment_.workspace.showFolder(folder);
}

// ---- Snapshots -------------------------------------------------------------------

void BackupSettings::startSnapshot() {
    // Clears the name so the alert's field starts empty.
    state_.snapshotName.clear();
    state_.namingSnapshot = true;
    ui::Alert alert{
        .title = ui::text("Save a Snapshot"),
        .message = ui::text("This profile's bookmarks as they are now, kept until you delete them. You can restore or "
                            "export them like any backup."),
        .buttons = {{ui::text("Save"), ui::AlertButton::Role::accept},
                    {ui::text("Cancel"), ui::AlertButton::Role::cancel}},
        .field = state_.snapshotName,
        .fieldPlaceholder = ui::text("Name"),
    };
    QPointer<BackupSettings> self(this);
    environment_.alerts.show(this, alert, [self](ui::AlertAnswer answer) {
        if (self.isNull()) return;
        self->state_.namingSnapshot = false;
        // The typed name is kept even on Cancel.
        self->state_.snapshotName = answer.field;
        if (answer.button == 0) {
            self->saveSnapshot();
        } else {
            self->refresh();
        }
    });
}

void BackupSettings::saveSnapshot() {
    if (!state_.profile) return;
    // The stored name is built by snapshotName from the typed text, the current time and the date
    // style.
    std::string name = snapshotName(state_.snapshotName, sync_.now(), style_);
    state_.savingSnapshot = true;
    refresh();
    [[maybe_unused]] QCoro::Task<> task = snapshotTask(this, &sync_, *state_.profile, std::move(name));
}

QCoro::Task<> BackupSettings::snapshotTask(QPointer<BackupSettings> self, QPointer<BackupsCoordinator> sync,
                                           std::string profileID, std::string name) {
    std::exception_ptr error;
    try {
        QCoro::Task<> saving = sync->saveSnapshot(profileID, name);
        co_await saving;
    } catch (...) {
        error = std::current_exception();
    }
    // Both are checked because reload reads the coordinator through sync_.
    if (self.isNull() || sync.isNull()) co_return;
    if (error) {
        self->state_.message = errorText(error);
    } else {
        self->state_.message.reset();
        // reload runs first and picks a selection of its own, which the next line then replaces.
        self->reload();
        // The newest is the snapshot just saved.
        self->state_.selection = self->state_.items.empty()
                                     ? std::nullopt
                                     : std::optional<std::filesystem::path>(self->state_.items.front().url);
    }
    // Cleared on both paths, then refreshed so the indicator hides and the save button comes back.
    self->state_.savingSnapshot = false;
    self->refresh();
}

void BackupSettings::confirmDeletion(const BackupItem& item) {
    // Held while the alert is open; the callback resets it whatever the answer.
    state_.snapshotToDelete = item;
    ui::Alert alert{
        .title = deleteTitle(item),
        .message = ui::text("Its copy of the bookmarks is deleted for good."),
        .buttons = {{ui::text("Delete"), ui::AlertButton::Role::destructive},
                    {ui::text("Cancel"), ui::AlertButton::Role::cancel}},
        .field = std::nullopt,
        .fieldPlaceholder = {},
    };
    QPointer<BackupSettings> self(this);
    environment_.alerts.show(this, alert, [self, item](ui::AlertAnswer answer) {
        if (self.isNull()) return;
        self->state_.snapshotToDelete.reset();
        if (answer.button == 0) {
            self->deleteSnapshot(item);
        } else {
            self->refresh();
        }
    });
}

void BackupSettings::deleteSnapshot(const BackupItem& item) {
    try {
        sync_.deleteSnapshot(item);
    } catch (const std::exception&) {
        // A failed deletion leaves the selection and the list as they were, and shows the error.
        state_.message = errorText(std::current_exception());
        refresh();
        return;
    }
    // The selection is reset so that reload falls back to the first item of the new list.
    state_.selection.reset();
    reload();
}

}  // namespace quendral
