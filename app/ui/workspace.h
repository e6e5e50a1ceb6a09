#pragma once

#include <filesystem>

#include <QUrl>

#include "platform/browser_app.h"

namespace quendral {
class FileManager;
class InstalledBrowsers;
}  // namespace quendral

namespace quendral::ui {

// The desktop's programs: browsers and the file manager.
class Workspace {
public:
    virtual ~Workspace() = default;
    // Opens the address in that browser; with the desktop's default handler
    // when the browser is not installed.
    virtual void openURL(const BrowserApp& app, const QUrl& url) = 0;
    // Opens the address with the desktop's default handler.
    virtual void openURL(const QUrl& url) = 0;
    // Shows the file in its folder in the file manager, selected.
    virtual void showInFileManager(const std::filesystem::path& file) = 0;
    // Shows the folder itself in the file manager.
    virtual void showFolder(const std::filesystem::path& folder) = 0;
};

// The installed browsers, started with the address as one argument of their
// command (never through a shell), and the desktop's file manager.
class DesktopWorkspace final : public Workspace {
public:
    // Both must outlive the workspace.
    DesktopWorkspace(const InstalledBrowsers& browsers, FileManager& fileManager)
        : browsers_(browsers), fileManager_(fileManager) {}

    void openURL(const BrowserApp& app, const QUrl& url) override;
    void openURL(const QUrl& url) override;
    void showInFileManager(const std::filesystem::path& file) override;
    void showFolder(const std::filesystem::path& folder) override;

private:
    const InstalledBrowsers& browsers_;
    FileManager& fileManager_;
};

}  // namespace quendral::ui
