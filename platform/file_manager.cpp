/*
 * Shows a folder or file in the desktop file manager by calling org.freedesktop.FileManager1 on
 * the session bus. With no bus, or when the call fails or times out, it opens a folder URL through
 * the injected launcher with the default handler command.
 */
#include "platform/file_manager.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QStringList>
#include <QUrl>

namespace quendral {
namespace {

namespace fs = std::filesystem;

// A file manager that is there answers at once; one that has to be started
// may take a few seconds.
constexpr int answerLimitMilliseconds = 10000;

fs::path nearestExisting(fs::path folder) {
    std::error_code error;
    while (!fs::is_directory(folder, error) && folder.has_relative_path()) folder = folder.parent_path();
    return folder;
}

std::string fileURL(const fs::path& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString(QUrl::FullyEncoded).toStdString();
}

}  // namespace

FileManager::FileManager(const QDBusConnection& sessionBus, ProcessLauncher::Launch launch)
    : bus_(sessionBus), launch_(std::move(launch)) {}

void FileManager::showFolder(const fs::path& folder) {
    std::string url = fileURL(nearestExisting(folder));
    ask("ShowFolders", url, url);
}

void FileManager::showFile(const fs::path& file) {
    // The fallback opens the nearest existing folder of the file rather than the file.
    ask("ShowItems", fileURL(file), fileURL(nearestExisting(file.parent_path())));
}

void FileManager::ask(const char* member, const std::string& url, const std::string& fallbackURL) {
    if (!bus_.isConnected()) {
        openWithDefaultHandler(fallbackURL);
        return;
    }
    QDBusMessage show = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QString::fromLatin1(member));
    // FileManager1 methods take a list of URIs and a startup id, left empty here.
    show << QStringList{QString::fromStdString(url)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(show, answerLimitMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, fallbackURL](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        // A timeout also comes as an error, so the fallback opens the folder then.
        if (call->isError()) openWithDefaultHandler(fallbackURL);
    });
}

void FileManager::openWithDefaultHandler(const std::string& url) {
    // Without a launcher nothing is opened.
    if (launch_) launch_(ProcessLauncher::defaultHandlerCommand(url));
}

}  // namespace quendral
