/*
 * Owns the application's windows and makes each on first use: the menu panel with its content, the
 * settings, the setup window and the history. attach must run before any menu or settings window
 * is made, since those dereference model_; showSetup alone takes the model itself when none is
 * attached. closeAll tears everything down so that no view outlives what it shows.
 */
#include "app/shell/shell_windows.h"

#include <QCoreApplication>

#include "app/menu/menu_content_view.h"
#include "app/menu/sync_tree_view.h"
#include "app/setup/app_setup_model.h"

namespace quendral {

ShellWindows::ShellWindows(const Clock& clock, ui::ViewEnvironment environment, const InstalledBrowsers& browsers)
    : clock_(clock),
      environment_(environment),
      browsers_(browsers),
      history_(environment.saveDialog, environment.alerts, environment.activation) {}
ShellWindows::~ShellWindows() = default;

void ShellWindows::attach(AppModel& model) {
    model_ = &model;
    // The model opens settings through this hook; closeAll clears it again.
    model.openSettingsWindow = [this] { showSettings(); };
}

MenuPanel& ShellWindows::menuPanel() {
    if (!menu_) {
        menuSource_ = std::make_unique<CoordinatorMenuSource>(model_->sync());
        // Goes through the model's hook rather than calling showSettings, so a late click after
        // closeAll has cleared the hook does nothing.
        menuActions_ = std::make_unique<AppMenuActions>(*model_, [this] {
            if (model_ && model_->openSettingsWindow) model_->openSettingsWindow();
        });
        syncTree_ = std::make_unique<AppSyncTree>(*model_, browsers_);
        // The content view takes this view and the panel owns both, so only a raw pointer is kept
        // here.
        syncTreeView_ =
            new SyncTreeView(*syncTree_, *syncTree_, environment_.workspace, environment_.browserIcons);
        auto* content = new MenuContentView(*menuSource_, *menuActions_, clock_,
                                            QCoreApplication::applicationVersion(), syncTreeView_);
        menu_ = std::make_unique<MenuPanel>(content);
    }
    return *menu_;
}

MenuPanel& ShellWindows::menuAboutToShow() {
    const bool made = menu_ != nullptr;
    MenuPanel& panel = menuPanel();
    // Browsers installed or removed since the menu was last open show now,
    // before the panel takes its size.
    if (made && !panel.isVisible() && syncTree_->refreshInstalledBrowsers()) syncTreeView_->refresh();
    return panel;
}

void ShellWindows::toggleMenuBeside(const QRect& icon) {
    menuAboutToShow().toggleBeside(icon);
}

void ShellWindows::showMenuBeside(const QRect& icon) {
    menuAboutToShow().showBeside(icon);
}

void ShellWindows::showMenuWindow() {
    menuAboutToShow().showAsWindow();
}

void ShellWindows::showMenuWindowMinimized() {
    menuAboutToShow().showAsWindowMinimized();
}

SettingsView& ShellWindows::settingsView() {
    if (!settings_) {
        settings_ = std::make_unique<SettingsView>(*model_, model_->cleanup(), environment_,
                                                   [this] { showHistory(model_->sync()); });
        // The Browsers tab is a setup flow made inside the settings, with the dismiss callback the
        // settings pass in.
        settings_->setBrowsersTab(
            [this](std::function<void()> dismiss) { return setupView(true, std::move(dismiss)); });
    }
    return *settings_;
}

void ShellWindows::showSettings() {
    SettingsView& settings = settingsView();
    // The panel steps aside for the window it opened. A menu window stays:
    // without a tray nothing else would bring it back.
    if (menu_ && menu_->isPanel()) menu_->hide();
    environment_.activation.activate(settings);
}

SetupView* ShellWindows::setupView(bool inSettings, std::function<void()> dismiss) {
    SetupView* view = AppSetupModel::makeView(*model_, browsers_, environment_, inSettings, [this] { closeSetup(); },
                                              std::move(dismiss));
    // The setup view is told whether the menu lives in an ordinary window, which holds only when a
    // menu exists and is no longer a panel.
    view->setMenuInWindow(menu_ && !menu_->isPanel());
    return view;
}

void ShellWindows::showSetup(AppModel& model) {
    if (model_ == nullptr) model_ = &model;
    if (!setup_) setup_ = std::make_unique<SetupWindow>([this] { return setupView(false); }, environment_.activation);
    setup_->showWindow();
}

void ShellWindows::closeSetup() {
    if (setup_) setup_->close();
}

void ShellWindows::showHistory(SyncCoordinator& sync) {
    history_.show(sync);
}

void ShellWindows::closeAll() {
    // The panel goes first, deleting the sync tree view with it, before the tree, actions and
    // source that view refers to; the raw pointer is then cleared so it never dangles.
    menu_.reset();
    syncTreeView_ = nullptr;
    syncTree_.reset();
    menuActions_.reset();
    menuSource_.reset();
    if (model_) model_->openSettingsWindow = nullptr;
    settings_.reset();
    setup_.reset();
    history_.close();
    model_ = nullptr;
}

}  // namespace quendral
