#pragma once

namespace quendral {

// The tabs of the settings window, in their order.
enum class SettingsTab { general, browsers, sync, backups, cleanup };

}  // namespace quendral
