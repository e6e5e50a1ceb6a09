#pragma once

#include <QIcon>

namespace quendral {

// The tray's bookmark ribbon, drawn rather than loaded so that it is sharp
// at every size a tray asks for.
QIcon menuBarIcon();

}  // namespace quendral
