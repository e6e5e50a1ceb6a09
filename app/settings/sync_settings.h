#pragma once

#include <functional>

#include <QWidget>

#include "app/coordination/sync_coordinator.h"

class QButtonGroup;
class QCheckBox;

namespace quendral {

namespace ui {
class RefreshCoalescer;
class WrappingLabel;
}  // namespace ui

// The Sync tab of the settings window: perfect sync, the safety brakes and
// the way to the sync log. The coordinator keeps both settings and asks for
// a sync when one changes; the tab stores nothing. Main thread only.
class SyncSettings : public QWidget {
    Q_OBJECT

public:
    // The words the tab shows for a setting.
    static QString perfectSyncText(bool perfectSync);
    static QString levelText(SafetyLevel level);
    // The segment's label: "Cautious", "Normal", "Relaxed".
    static QString optionText(SafetyLevel level);

    // The coordinator must outlive the view; `openLog` brings up the sync log.
    SyncSettings(SyncCoordinator& sync, std::function<void()> openLog, QWidget* parent = nullptr);

    // Shows the coordinator now rather than at the next turn of the event loop.
    void refresh();

private:
    void build();

    SyncCoordinator& sync_;
    std::function<void()> openLog_;
    ui::RefreshCoalescer* refresh_;

    QCheckBox* perfectSync_ = nullptr;
    ui::WrappingLabel* perfectSyncNote_ = nullptr;
    QButtonGroup* levels_ = nullptr;
    ui::WrappingLabel* levelNote_ = nullptr;
};

}  // namespace quendral
