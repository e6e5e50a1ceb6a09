/*
 * Starts programs without waiting for them. Arguments are passed one by one to QProcess, never
 * through a shell.
 */
#include "platform/process_launcher.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace quendral::ProcessLauncher {

bool startDetached(const std::vector<std::string>& arguments) {
    // An empty argument list or program name returns false and starts nothing.
    if (arguments.empty() || arguments.front().empty()) return false;
    QStringList rest;
    for (std::size_t i = 1; i < arguments.size(); ++i) rest.push_back(QString::fromStdString(arguments[i]));
    return QProcess::startDetached(QString::fromStdString(arguments.front()), rest);
}

std::vector<std::string> defaultHandlerCommand(const std::string& url) {
    // The address is passed to xdg-open as one argument.
    return {"xdg-open", url};
}

}  // namespace quendral::ProcessLauncher
