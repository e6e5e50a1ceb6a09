#pragma once

#include <memory>
#include <vector>

#include <QString>
#include <QWidget>

#include "app/coordination/sync_coordinator.h"
#include "app/ui/date_style.h"

class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace quendral {

namespace ui {
class Alerts;
class RefreshCoalescer;
class SaveDialog;
class WindowActivation;
}  // namespace ui

class HistoryRow;

// The Sync Log: the coordinator's history newest first, one row per entry,
// and its export to a plain-text file, oldest first. It holds nothing of its
// own: it shows what `sync` has recorded. Main thread only.
class HistoryView : public QWidget {
    Q_OBJECT

public:
    static constexpr int windowWidth = 520;
    static constexpr int windowHeight = 440;
    static constexpr int minimumWidth = 460;
    static constexpr int minimumHeight = 360;

    // What the exported file's header names, and how the rows word dates.
    struct Wording {
        QString version;  // the application's; empty: unknown
        QString system;   // the system it runs on
        DateStyle style;

        // This application on this computer, in the user's locale and zone.
        static Wording ofThisSystem();
    };

    // The system's name and its kernel's version:
    // "Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64".
    static QString thisSystem();
    // "Quendral 1.2.0 · " and the system; "?" for an unknown version.
    static QString headerLine(const QString& version, const QString& system);
    // The exported file: the header, an empty line, then one line per entry
    // oldest first, each ended by a line feed.
    static QString logText(const QString& header, const std::vector<SyncHistoryEntry>& history);
    // One entry's line of the file: its date in ISO 8601 (UTC), its title on
    // one line, and how often and when last for a repeated entry.
    static QString logLine(const SyncHistoryEntry& entry);
    // A title on one line: every line break becomes a space.
    static QString oneLine(const QString& text);

    // `sync`, the save dialog and the alerts must outlive the view.
    HistoryView(SyncCoordinator& sync, ui::SaveDialog& saveDialog, ui::Alerts& alerts,
                Wording wording = Wording::ofThisSystem(), QWidget* parent = nullptr);

    // Shows the history now rather than at the next turn of the event loop.
    void refresh();
    // The action of "Export…": asks where, then writes the history of that
    // moment; a failed write is shown as a warning.
    void exportLog();

    // The rows shown, top to bottom.
    std::vector<HistoryRow*> rows() const;

private:
    void build();
    void writeLog(const QString& path);

    SyncCoordinator& sync_;
    ui::SaveDialog& saveDialog_;
    ui::Alerts& alerts_;
    Wording wording_;
    ui::RefreshCoalescer* refresh_;
    std::vector<SyncHistoryEntry> shown_;

    QStackedWidget* content_ = nullptr;
    QScrollArea* list_ = nullptr;
    QVBoxLayout* listRows_ = nullptr;
    QPushButton* export_ = nullptr;
};

// The one Sync Log window of the application: made at its first opening,
// then shown again where the user left it. Main thread only.
class HistoryWindow {
public:
    // Everything given must outlive the window.
    HistoryWindow(ui::SaveDialog& saveDialog, ui::Alerts& alerts, ui::WindowActivation& activation,
                  HistoryView::Wording wording = HistoryView::Wording::ofThisSystem());
    ~HistoryWindow();
    HistoryWindow(const HistoryWindow&) = delete;
    HistoryWindow& operator=(const HistoryWindow&) = delete;

    // Makes the window on the first call (centred, at its first size), then
    // brings it to the front; later calls keep the coordinator of the first.
    void show(SyncCoordinator& sync);
    // Closes the window for good.
    void close();

    // Null before the first opening.
    HistoryView* view() const { return view_.get(); }

private:
    ui::SaveDialog& saveDialog_;
    ui::Alerts& alerts_;
    ui::WindowActivation& activation_;
    HistoryView::Wording wording_;
    std::unique_ptr<HistoryView> view_;
};

}  // namespace quendral
