#pragma once

#include "app/ui/alerts.h"
#include "app/ui/browser_icon.h"
#include "app/ui/clipboard.h"
#include "app/ui/save_dialog.h"
#include "app/ui/window_activation.h"
#include "app/ui/workspace.h"

namespace quendral::ui {

// The desktop facilities a view calls, handed to it whole; tests hand in
// fakes.
struct ViewEnvironment {
    SaveDialog& saveDialog;
    Alerts& alerts;
    Clipboard& clipboard;
    Workspace& workspace;
    WindowActivation& activation;
    const BrowserIconSource& browserIcons;
};

// The real facilities, for the application; lives as long as its views.
class DesktopViewEnvironment {
public:
    // Both must outlive the environment.
    DesktopViewEnvironment(const InstalledBrowsers& browsers, FileManager& fileManager)
        : workspace_(browsers, fileManager), browserIcons_(browsers) {}

    ViewEnvironment environment() {
        return {saveDialog_, alerts_, clipboard_, workspace_, activation_, browserIcons_};
    }

private:
    QtSaveDialog saveDialog_;
    QtAlerts alerts_;
    QtClipboard clipboard_;
    DesktopWorkspace workspace_;
    QtWindowActivation activation_;
    DesktopBrowserIcons browserIcons_;
};

}  // namespace quendral::ui
