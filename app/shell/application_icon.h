#pragma once

#include <QIcon>

namespace quendral {

// The application's own icon, the one its desktop entry names, for every
// window it opens (the task bar and the window switcher show it). Compiled
// in from the same drawing that is installed, so it needs nothing installed.
QIcon applicationIcon();

}  // namespace quendral
