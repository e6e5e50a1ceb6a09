#include "app/shell/shell_windows.h"

#include <QCoreApplication>

#include "app/menu/menu_content_view.h"
#include "app/shell/placeholder_windows.h"

namespace quendral {

ShellWindows::ShellWindows(const Clock& clock) : clock_(clock) {}
ShellWindows::~ShellWindows() = default;

void ShellWindows::attach(AppModel& model) {
    model_ = &model;
    model.openSettingsWindow = [this] { showSettings(); };
}

MenuPanel& ShellWindows::menuPanel() {
    if (!menu_) {
        menuSource_ = std::make_unique<CoordinatorMenuSource>(model_->sync());
        menuActions_ = std::make_unique<AppMenuActions>(*model_, [this] {
            if (model_ && model_->openSettingsWindow) model_->openSettingsWindow();
        });
        auto* content = new MenuContentView(*menuSource_, *menuActions_, clock_, QCoreApplication::applicationVersion(),
                                            Placeholders::syncTree(*model_));
        menu_ = std::make_unique<MenuPanel>(content);
    }
    return *menu_;
}

void ShellWindows::toggleMenuBeside(const QRect& icon) {
    menuPanel().toggleBeside(icon);
}

void ShellWindows::showMenuWindow() {
    menuPanel().showAsWindow();
}

void ShellWindows::showSettings() {
    if (!settings_) settings_.reset(Placeholders::settingsWindow(*model_));
    // The panel steps aside for the window it opened.
    if (menu_) menu_->hide();
    bringForward(*settings_);
}

void ShellWindows::showSetup(AppModel& model) {
    if (!setup_) setup_.reset(Placeholders::setupWindow(model));
    bringForward(*setup_);
}

void ShellWindows::showHistory(SyncCoordinator& sync) {
    if (!history_) history_.reset(Placeholders::historyWindow(sync));
    bringForward(*history_);
}

void ShellWindows::closeAll() {
    menu_.reset();
    menuActions_.reset();
    menuSource_.reset();
    if (model_) model_->openSettingsWindow = nullptr;
    settings_.reset();
    setup_.reset();
    history_.reset();
    model_ = nullptr;
}

void ShellWindows::bringForward(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace quendral
