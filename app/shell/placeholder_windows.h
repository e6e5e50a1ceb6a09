#pragma once

#include <functional>

#include <QWidget>

#include "app/application/app_model.h"

// Stand-ins for the windows other parts of the application will provide:
// each is one function, so that the real window replaces it in one line of
// ShellWindows.
namespace quendral::Placeholders {

// The menu's sync tree: Safari's and the browsers' statuses, the reference
// and each target's status, one line each.
QWidget* syncTree(AppModel& model);

// The text of that tree.
QString statusText(const AppModel& model);

}  // namespace quendral::Placeholders
