#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>

#include <QLocalServer>
#include <QObject>

#include <sys/types.h>
#include <unistd.h>

class QLocalSocket;

namespace quendral {

// The running instance's door for later launches of the application: a Unix
// socket "app.sock" in the support folder, for this user only. A launch that
// finds the instance lock taken asks through it for the menu, then ends;
// without it, on a desktop with no tray, a closed menu window could never be
// opened again. Main thread only.
class InstanceSocket : public QObject {
public:
    static constexpr const char* fileName = "app.sock";
    // The one request there is: bring the menu forward.
    static constexpr std::string_view showRequest = "show\n";

    // Listens in `supportFolder`, whose instance lock this process holds: a
    // socket found there is a stale one and goes. `show` runs for each
    // request from a process of `owner`. A socket that cannot be made throws
    // files::FileError.
    InstanceSocket(const std::filesystem::path& supportFolder, std::function<void()> show,
                   uid_t owner = ::geteuid());
    ~InstanceSocket() override;

    // For a later launch: asks the instance running in `supportFolder` to
    // show its menu, trying again for up to `patience` while nobody listens
    // yet (an instance still starting) or the instance takes no more
    // connections (its main thread busy). Never waits much longer than
    // `patience`. False when no instance took it.
    static bool askToShow(const std::filesystem::path& supportFolder, std::chrono::milliseconds patience);

private:
    void accept();
    void read(QLocalSocket& socket);

    std::filesystem::path path_;
    std::function<void()> show_;
    uid_t owner_;
    QLocalServer server_;
};

}  // namespace quendral
