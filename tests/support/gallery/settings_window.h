#pragma once

#include <functional>

#include "app/ui/settings_tab.h"
#include "tests/support/gallery/gallery_scene.h"

namespace quendral::testing {

class AppModelTestbed;

// The settings window on one tab over an application model on fakes;
// `before` sets the stored settings before the model starts, `after` plays
// what happens once it runs.
SceneView settingsWindow(SettingsTab tab, const std::function<void(AppModelTestbed&)>& before = {},
                         const std::function<void(AppModelTestbed&)>& after = {});

// The window open on the Backups tab of a target with backups, at the size
// it took on opening, after "Restore in the profile…" failed because the
// profile's browser is closed.
SceneView settingsBackupsFailedRestore();

}  // namespace quendral::testing
