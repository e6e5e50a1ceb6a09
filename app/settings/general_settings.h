#pragma once

#include <array>

#include <QWidget>

#include "app/application/app_model.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace quendral {

namespace ui {
class RefreshCoalescer;
class WindowActivation;
class Workspace;
class WrappingLabel;
}  // namespace ui

// The General tab of the settings window: opening at login, updates, and
// how often the periodic check looks for missed changes. It keeps nothing of
// its own: every control reads and writes the application model. Main
// thread only.
class GeneralSettings : public QWidget {
    Q_OBJECT

public:
    // The interval choices, in minutes, in the order offered.
    static constexpr std::array<int, 4> checkIntervals{5, 15, 30, 60};

    // The model, the workspace and the activation must outlive the view.
    GeneralSettings(AppModel& model, ui::Workspace& workspace, ui::WindowActivation& activation,
                    QWidget* parent = nullptr);

    // Shows the model now rather than at the next turn of the event loop.
    void refresh();
    // Reads the login item's status again: each time the tab is shown, when
    // the updater's switches are read again too.
    void refreshLoginItemStatus();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();

    AppModel& model_;
    ui::Workspace& workspace_;
    ui::WindowActivation& activation_;
    ui::RefreshCoalescer* refresh_;

    QCheckBox* opensAtLogin_ = nullptr;
    QWidget* approvalHint_ = nullptr;
    ui::WrappingLabel* loginError_ = nullptr;
    QCheckBox* checksForUpdates_ = nullptr;
    QCheckBox* downloadsUpdates_ = nullptr;
    QComboBox* interval_ = nullptr;
};

}  // namespace quendral
