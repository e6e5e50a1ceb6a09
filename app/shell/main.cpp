// The application: one per user. It takes the instance lock before anything
// else, builds the model (whose constructor is the start-up), shows the tray
// icon and runs the event loop until the user quits or a signal ends it. A
// later launch only asks the running instance for its menu.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

#include <QApplication>

#include "app/application/app_model.h"
#include "app/shell/application_icon.h"
#include "app/shell/desktop_services.h"
#include "app/shell/shell_windows.h"
#include "app/shell/tray_shell.h"
#include "core/model/bridge.h"
#include "core/support/atomic_file.h"
#include "platform/instance_lock.h"
#include "platform/instance_socket.h"
#include "platform/termination_signals.h"

using namespace quendral;

namespace {

// Started by the host or at login: nobody asked to see anything.
bool startedUnasked(int argc, char** argv) {
    return std::any_of(argv + std::min(argc, 1), argv + argc, [](const char* argument) {
        return argument == Bridge::launchedByHostArgument || argument == Bridge::launchedAtLoginArgument;
    });
}

}  // namespace

int main(int argc, char** argv) {
    // A write past the file size limit then fails with EFBIG, as on a full
    // disk, and takes the failed write's path instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    const UserPaths paths = UserPaths::fromEnvironment();
    const std::filesystem::path support = Bridge::supportDirectory(paths);
    std::optional<InstanceLock> lock;
    try {
        lock = InstanceLock::acquire(support);
    } catch (const files::FileError& error) {
        std::fprintf(stderr, "Quendral: %s\n", error.what());
        return 1;
    }
    const bool unasked = startedUnasked(argc, argv);
    // Another instance runs for this user: it keeps the socket and the
    // marker, and shows its menu for this launch by the user (one just
    // started may take a moment to listen). A launch by the host or at
    // login only wanted an instance running.
    if (!lock) {
        if (!unasked) InstanceSocket::askToShow(support, std::chrono::seconds(3));
        return 0;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quendral"));
    QApplication::setApplicationVersion(QStringLiteral(QUENDRAL_VERSION));
    QApplication::setDesktopFileName(QString::fromLatin1(Bridge::appBundleIdentifier.data(),
                                                         static_cast<qsizetype>(Bridge::appBundleIdentifier.size())));
    // Before any window exists: each carries it from its first map.
    QApplication::setWindowIcon(applicationIcon());
    // Closing a window never ends the application: it lives in the tray.
    QApplication::setQuitOnLastWindowClosed(false);

    // Logging out or a service manager: quit, but not as the user's quit,
    // so the host may start the application again.
    TerminationSignals signals_([](int) { QCoreApplication::quit(); });

    int status = 0;
    {
        DesktopServices services(paths, QCoreApplication::applicationDirPath().toStdString());
        ShellWindows windows(services.clock(), services.viewEnvironment(), services.installedBrowsers());
        auto model = std::make_unique<AppModel>(services.modelServices(windows, [] { QCoreApplication::quit(); }));
        windows.attach(*model);
        auto tray = std::make_unique<TrayShell>(*model, windows, services.statusLog(),
                                                unasked ? TrayShell::Start::unasked : TrayShell::Start::byUser);
        std::unique_ptr<InstanceSocket> laterLaunches;
        try {
            laterLaunches = std::make_unique<InstanceSocket>(support, [&tray] { tray->bringMenuForward(); });
        } catch (const files::FileError& error) {
            services.statusLog().error(std::string("Later launches cannot reach this one: ") + error.what());
        }
        status = QApplication::exec();
        // Nothing the user can click may reach the model once it is gone.
        laterLaunches.reset();
        tray.reset();
        windows.closeAll();
        if (!model->shutdown()) {
            // A worker still waits on something that will not come: leave
            // without waiting for it.
            std::fflush(nullptr);
            ::_exit(status);
        }
        model.reset();
    }
    return status;
}
