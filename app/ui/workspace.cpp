/*
 * Passes each request to the platform: browsers for a chosen browser, Qt's default handler for a
 * plain address, and the file manager for files and folders.
 */
#include "app/ui/workspace.h"

#include <QDesktopServices>

#include "platform/file_manager.h"
#include "platform/installed_browsers.h"

namespace quendral::ui {

void DesktopWorkspace::openURL(const BrowserApp& app, const QUrl& url) {
    // The address goes to the browser as one fully percent-encoded string.
    browsers_.open(app, url.toString(QUrl::FullyEncoded).toStdString());
}

void DesktopWorkspace::openURL(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

void DesktopWorkspace::showInFileManager(const std::filesystem::path& file) {
    fileManager_.showFile(file);
}

void DesktopWorkspace::showFolder(const std::filesystem::path& folder) {
    fileManager_.showFolder(folder);
}

}  // namespace quendral::ui
