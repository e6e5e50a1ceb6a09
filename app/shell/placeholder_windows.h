#pragma once

#include <functional>

#include <QWidget>

#include "app/application/app_model.h"

// Stand-ins for the windows other parts of the application will provide:
// each is one function, so that the real window replaces it in one line of
// ShellWindows.
namespace quendral::Placeholders {

// The menu's content: the statuses, and check, settings and quit.
QWidget* menuContent(AppModel& model, std::function<void()> openSettings);
QWidget* settingsWindow(AppModel& model);
QWidget* setupWindow(AppModel& model);
QWidget* historyWindow(SyncCoordinator& sync);

// The statuses as the menu placeholder shows them, one line each.
QString statusText(const AppModel& model);

}  // namespace quendral::Placeholders
