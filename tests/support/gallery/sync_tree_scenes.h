#pragma once

#include "tests/support/gallery/gallery_scene.h"

namespace quendral::testing {

// The menu window with its sync tree on a browser profile as the reference:
// a two-way target synced and sent to the reference, a first sync waiting
// with extra copies, another profile of the reference's browser, a browser
// without the extension, and the old-extension notice.
SceneView menuWithSyncTree();

// The tree alone while nothing flows: the reference profile not connected, a
// target standing by for another computer, one not connected, one with
// copies and counters.
SceneView syncTreeIdle();

// The tree with Safari as the reference whose file may not be read: a failed
// target, an outdated extension, and a two-way explanation asked for.
SceneView syncTreeSafari();

}  // namespace quendral::testing
