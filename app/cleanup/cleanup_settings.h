#pragma once

#include <QWidget>

#include "app/cleanup/cleanup_model.h"
#include "app/cleanup/cleanup_settings_state.h"
#include "app/ui/settings_tab.h"

class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace quendral {

namespace ui {
class Alerts;
class ElidedLabel;
class RefreshCoalescer;
class SymbolLabel;
class WrappingLabel;
}  // namespace ui

// The Cleanup tab of the settings window: the search for bookmarks saved
// more than once and for links that no longer work, the rows to tick, and
// the removal of the ticked ones from the reference. It holds nothing of its
// own but the open removal dialog: it shows what `cleanup` says and every
// control calls it. Main thread only.
class CleanupSettings : public QWidget {
    Q_OBJECT

public:
    // The rules the tab decides itself.
    // Rows carry checkboxes unless the coordinator's reference is Safari.
    static bool canRemove(const std::optional<SyncReference>& coordinatorReference);
    // The place's name for the reference the lists were built from, then the
    // folders, outermost first: "Bookmarks bar › Daily › News".
    static QString locationText(const CleanupItem& item, const std::optional<SyncReference>& listReference);
    // The note of a broken link; none for a link that works or is uncertain.
    static std::optional<QString> statusText(const LinkStatus& status);
    // What stands over the empty list, if anything.
    static std::optional<QString> emptyText(const CleanupModel& cleanup);
    // Whether showing the tab searches: with a reference and no check under way.
    static bool searchesWhenShown(const CleanupModel& cleanup);
    // The removal dialog's title.
    static QString removalTitle(const CleanupModel& cleanup);

    // The model and the alerts must outlive the view.
    CleanupSettings(CleanupModel& cleanup, ui::Alerts& alerts, QWidget* parent = nullptr);

    // Shows the state now rather than at the next turn of the event loop.
    void refresh();

    const CleanupSettingsState& state() const { return state_; }
    // True while the removal dialog is open.
    bool confirmsRemoval() const { return confirmsRemoval_; }

    QSize sizeHint() const override;

protected:
    // Each time the tab is shown, the lists are found again for the current
    // reference, unless a link check runs.
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void apply(const CleanupSettingsState& state);
    void fillList(const std::vector<CleanupSettingsState::Section>& sections);
    void tickRows(const std::vector<CleanupSettingsState::Section>& sections);
    QWidget* makeRow(const CleanupSettingsState::Row& row);
    void confirmRemoval();

    CleanupModel& cleanup_;
    ui::Alerts& alerts_;
    CleanupSettingsState state_;
    bool built_ = false;
    bool confirmsRemoval_ = false;
    ui::RefreshCoalescer* refresh_;

    QPushButton* find_ = nullptr;
    QPushButton* checkLinks_ = nullptr;
    QProgressBar* progress_ = nullptr;
    ui::ElidedLabel* count_ = nullptr;
    QPushButton* stop_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    ui::SymbolLabel* networkNote_ = nullptr;
    QWidget* listContent_ = nullptr;
    QVBoxLayout* listRows_ = nullptr;
    ui::WrappingLabel* emptyText_ = nullptr;
    QWidget* removalRow_ = nullptr;
    ui::ElidedLabel* selectedCount_ = nullptr;
    QPushButton* remove_ = nullptr;
    ui::WrappingLabel* safariNote_ = nullptr;
    ui::WrappingLabel* message_ = nullptr;
};

}  // namespace quendral
