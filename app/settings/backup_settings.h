#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "app/settings/backups_coordinator.h"
#include "app/ui/date_style.h"
#include "app/ui/settings_tab.h"
#include "app/ui/view_environment.h"
#include "core/planning/sync_summary.h"

class QAction;
class QComboBox;
class QListWidget;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace quendral {

namespace ui {
class RefreshCoalescer;
class WrappingLabel;
}  // namespace ui

// The Backups tab of the settings window: the backups kept of one browser
// profile, newest first, with the restore of one of them, its export as an
// HTML bookmark file, and the profile's named snapshots. It reads the backups
// folder itself and asks the coordinator for everything else. Main thread
// only.
class BackupSettings : public QWidget {
    Q_OBJECT

public:
    using BackupItem = BackupsCoordinator::BackupItem;

    static constexpr int listHeight = 220;

    // A restore waiting for the user's confirmation, with what it would change.
    struct PendingRestore {
        BackupItem item;
        SyncSummary summary;
        friend bool operator==(const PendingRestore&, const PendingRestore&) = default;
    };

    // What the tab keeps while it lives; everything else is read afresh.
    struct ViewState {
        std::optional<std::string> profile;  // whose backups are listed
        std::vector<BackupItem> items;       // newest first
        std::optional<std::filesystem::path> selection;
        // A restore runs from the press that asks for its preview to its end:
        // previewing, then pending while the user confirms, then restoring.
        bool previewing = false;
        std::optional<PendingRestore> pending;
        bool restoring = false;
        std::optional<QString> message;  // the line at the bottom
        bool namingSnapshot = false;
        QString snapshotName;
        bool savingSnapshot = false;
        std::optional<BackupItem> snapshotToDelete;
    };

    // Which copy of a backup an export writes.
    enum class Export { profile, reference };

    // The rules the tab decides itself.
    // The targets in the user's order, then a reference profile that is none of them.
    static std::vector<std::string> profiles(const BackupsCoordinator& sync);
    // "Work · Google Chrome · Reference"; "…" and the id's last four
    // characters for a profile of which nothing is known.
    static QString profileLabel(const BackupsCoordinator& sync, const std::string& profileID);
    // The profile's backups, newest first; files whose name carries no date are left out.
    static std::vector<BackupItem> listBackups(const BackupStore& store, const std::string& profileID);
    // A snapshot's date to the minute; another backup's to the second.
    static QString rowDate(const BackupItem& item, const DateStyle& style = {});
    static QString restoreTitle(const BackupItem& item, const DateStyle& style = {});
    static QString restoreMessage(const SyncSummary& summary);
    static QString restoredMessage(const SyncSummary& summary);
    // Said while a restore, also one of an earlier run, may have stopped halfway.
    static QString unfinishedRestoreMessage(const QString& profileLabel);
    // "Profile bookmarks 2025-03-14.html", dated in UTC.
    static QString suggestedName(Export kind, Date date);
    // The typed name without the spaces around it; the date and time when nothing is left.
    static std::string snapshotName(const QString& typed, Date now, const DateStyle& style = {});
    static QString deleteTitle(const BackupItem& item);

    // The coordinator and the environment's facilities must outlive the view.
    BackupSettings(BackupsCoordinator& sync, ui::ViewEnvironment environment, DateStyle style = {},
                   QWidget* parent = nullptr);

    // Fixes the profile, lists its backups afresh and keeps the selection
    // while its backup is still listed, else selects the newest.
    void reload();
    // Shows the state now rather than at the next turn of the event loop.
    void refresh();

    const ViewState& state() const { return state_; }
    // The listed backup that is selected.
    std::optional<BackupItem> selectedItem() const;

    QSize sizeHint() const override;

signals:
    // A line came or went (the message, the picker): a window around the tab
    // takes its new height.
    void contentChanged();

protected:
    // Each time the tab is shown, the list is read afresh.
    void showEvent(QShowEvent* event) override;
    // A new layout of the tab tells contentChanged.
    bool event(QEvent* event) override;

private:
    void build();
    void apply();
    void fillPicker(const std::vector<std::string>& offered);
    void fillList();
    void selectRow();
    QWidget* makeRow(const BackupItem& item);
    void chooseProfile(const std::string& profileID);

    // A preview, a confirmation or a restore is under way.
    bool restoreUnderWay() const;
    void prepareRestore();
    void confirmRestore(const PendingRestore& pending);
    void performRestore(const BackupItem& item);
    void exportBackup(Export kind);
    void saveHTML(std::string text, const QString& suggestedName);
    void showInFileManager();
    void startSnapshot();
    void saveSnapshot();
    void confirmDeletion(const BackupItem& item);
    void deleteSnapshot(const BackupItem& item);

    // The tab's tasks: each runs to its end whatever becomes of the tab, and
    // touches the tab only while it is there.
    static QCoro::Task<> previewTask(QPointer<BackupSettings> self, QPointer<BackupsCoordinator> sync,
                                     BackupItem item, std::string profileID);
    static QCoro::Task<> restoreTask(QPointer<BackupSettings> self, QPointer<BackupsCoordinator> sync,
                                     BackupItem item, std::string profileID);
    static QCoro::Task<> snapshotTask(QPointer<BackupSettings> self, QPointer<BackupsCoordinator> sync,
                                      std::string profileID, std::string name);

    BackupsCoordinator& sync_;
    ui::ViewEnvironment environment_;
    DateStyle style_;
    ViewState state_;
    ui::RefreshCoalescer* refresh_;
    std::vector<std::string> shownProfiles_;
    std::vector<std::pair<std::string, QString>> shownPicker_;
    std::vector<BackupItem> shownItems_;
    bool listBuilt_ = false;

    QWidget* pickerRow_ = nullptr;
    QComboBox* picker_ = nullptr;
    QListWidget* list_ = nullptr;
    ui::WrappingLabel* emptyText_ = nullptr;
    QPushButton* restore_ = nullptr;
    QToolButton* export_ = nullptr;
    QAction* exportProfile_ = nullptr;
    QAction* exportReference_ = nullptr;
    QPushButton* showInFileManager_ = nullptr;
    QPushButton* saveSnapshot_ = nullptr;
    QProgressBar* savingIndicator_ = nullptr;
    QPushButton* deleteSnapshot_ = nullptr;
    ui::WrappingLabel* message_ = nullptr;
};

}  // namespace quendral
