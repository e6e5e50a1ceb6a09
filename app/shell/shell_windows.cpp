#include "app/shell/shell_windows.h"

#include "app/shell/placeholder_windows.h"

namespace quendral {

ShellWindows::ShellWindows() = default;
ShellWindows::~ShellWindows() = default;

MenuPanel& ShellWindows::menuPanel() {
    if (!menu_) menu_ = std::make_unique<MenuPanel>(Placeholders::menuContent(*model_, [this] { showSettings(); }));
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
