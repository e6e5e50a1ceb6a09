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

private:
    void openWithDefaultHandler(const std::string& url);

    QDBusConnection bus_;
    ProcessLauncher::Launch launch_;
};

}  // namespace quendral
