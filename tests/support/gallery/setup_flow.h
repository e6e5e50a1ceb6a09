#pragma once

#include "tests/support/gallery/gallery_scene.h"

namespace quendral::testing {

// The setup window on a first run, clicked through to each of its five
// steps (0: welcome to 4: first sync) with sample browsers and profiles;
// `menuInWindow`: on a desktop without a tray.
SceneView setupWindowStep(int step, bool menuInWindow = false);
// The settings' Browsers tab at its targets or connect step, with a
// browser profile as reference, another profile of its browser and a
// two-way target.
SceneView setupInSettings(bool connect);

}  // namespace quendral::testing
