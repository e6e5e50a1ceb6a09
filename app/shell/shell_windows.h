#pragma once

#include <memory>

#include <QPointer>
#include <QRect>
#include <QWidget>

#include "app/application/app_model.h"
#include "app/menu/app_sync_tree.h"
#include "app/menu/coordinator_menu_source.h"
#include "app/menu/history_view.h"
#include "app/shell/app_menu_actions.h"
#include "app/settings/settings_view.h"
#include "app/setup/setup_window.h"
#include "app/shell/menu_panel.h"
#include "app/ui/view_environment.h"
#include "platform/installed_browsers.h"

namespace quendral {

class SyncTreeView;

// The application's windows, each made on first use and then reused: the
// menu panel, the settings, setup and sync log windows. Main thread only.
class ShellWindows final : public AppWindows {
public:
    // `clock`: the menu's dates and pauses; `browsers`: what the sync tree
    // and the setup flow offer. They and what `environment` names must
    // outlive the windows.
    ShellWindows(const Clock& clock, ui::ViewEnvironment environment, const InstalledBrowsers& browsers);
    ~ShellWindows() override;
    ShellWindows(const ShellWindows&) = delete;
    ShellWindows& operator=(const ShellWindows&) = delete;

    // The model whose windows these are; before any window opens.
    void attach(AppModel& model);

    void toggleMenuBeside(const QRect& icon);
    void showMenuBeside(const QRect& icon);
    void showMenuWindow();
    // The menu window in the task bar, not raised over anything.
    void showMenuWindowMinimized();
    // Opens the settings; a menu panel steps aside, a menu window stays.
    void showSettings();

    // Closes every window for good (the application ends).
    void closeAll();

    void showSetup(AppModel& model) override;
    void showHistory(SyncCoordinator& sync) override;

    // For tests: the windows made so far (null before).
    MenuPanel* menu() const { return menu_.get(); }
    SettingsView* settings() const { return settings_.get(); }
    QWidget* setup() const { return setup_.get(); }
    QWidget* history() const { return history_.view(); }

private:
    MenuPanel& menuPanel();
    // The menu panel, with what it shows brought up to date for showing.
    MenuPanel& menuAboutToShow();
    SettingsView& settingsView();
    // A setup flow over the model: the window's, or the settings' Browsers tab.
    SetupView* setupView(bool inSettings, std::function<void()> dismiss = {});
    void closeSetup();

    const Clock& clock_;
    ui::ViewEnvironment environment_;
    const InstalledBrowsers& browsers_;
    AppModel* model_ = nullptr;
    std::unique_ptr<CoordinatorMenuSource> menuSource_;
    std::unique_ptr<AppMenuActions> menuActions_;
    std::unique_ptr<AppSyncTree> syncTree_;
    SyncTreeView* syncTreeView_ = nullptr;  // owned by the menu panel
    std::unique_ptr<MenuPanel> menu_;
    std::unique_ptr<SettingsView> settings_;
    std::unique_ptr<SetupWindow> setup_;
    HistoryWindow history_;
};

}  // namespace quendral
