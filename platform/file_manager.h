#pragma once

#include <filesystem>

#include <QDBusConnection>
#include <QObject>

#include "platform/process_launcher.h"

namespace quendral {

// Shows folders to the user: in the file manager through
// org.freedesktop.FileManager1 on the session bus, else by opening the
// folder's address with the desktop's default handler. Never waits.
class FileManager final : public QObject {
public:
    explicit FileManager(const QDBusConnection& sessionBus = QDBusConnection::sessionBus(),
                         ProcessLauncher::Launch launch = ProcessLauncher::startDetached);

    // A folder that does not exist is shown by its nearest existing parent.
    void showFolder(const std::filesystem::path& folder);
    // The file's folder with the file selected; without a file manager on
    // the bus, its folder alone.
    void showFile(const std::filesystem::path& file);

private:
    // Asks the file manager to show `url` with `member`; when it cannot,
    // opens `fallbackURL` (a folder) with the default handler.
    void ask(const char* member, const std::string& url, const std::string& fallbackURL);
    void openWithDefaultHandler(const std::string& url);

    QDBusConnection bus_;
    ProcessLauncher::Launch launch_;
};

}  // namespace quendral
