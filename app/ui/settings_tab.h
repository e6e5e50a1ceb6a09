#pragma once

namespace quendral {

// The tabs of the settings window, in their order.
enum class SettingsTab { general, browsers, sync, backups, cleanup };

// The width of every tab but Browsers, whose content sets its own.
inline constexpr int settingsTabWidth = 500;

}  // namespace quendral
