#include "platform/autostart_login_item.h"

#include <cerrno>

#include "core/model/bridge.h"
#include "core/support/atomic_file.h"
#include "core/support/desktop_entry_file.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

// The user turned the entry off, in either of the ways desktops offer.
bool turnedOff(const DesktopEntryFile& entry) {
    return entry.boolean("Hidden") == true || entry.boolean("X-GNOME-Autostart-enabled") == false;
}

// The entry's command: the application, started at login.
std::string loginCommand(const fs::path& application) {
    return DesktopEntryFile::execValue({application.string(), std::string(Bridge::launchedAtLoginArgument)});
}

}  // namespace

AutostartLoginItem::AutostartLoginItem(fs::path configFolder, std::optional<fs::path> application)
    : file_(configFolder / "autostart" / (std::string(Bridge::appBundleIdentifier) + ".desktop")),
      application_(std::move(application)) {}

std::string AutostartLoginItem::entryText(const fs::path& application) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quendral\n"
           "Exec=" + loginCommand(application) + "\n"
           "Icon=" + std::string(Bridge::appBundleIdentifier) + "\n"
           "X-GNOME-Autostart-enabled=true\n";
}

LoginItem::Status AutostartLoginItem::status() const {
    if (!application_) return Status::notFound;
    std::optional<DesktopEntryFile> entry = DesktopEntryFile::read(file_);
    return entry && !turnedOff(*entry) ? Status::enabled : Status::notRegistered;
}

void AutostartLoginItem::registerItem() {
    if (!application_) throw LoginItemError(LoginItemError::Kind::applicationNotFound, file_, 0);
    try {
        files::writeAtomically(file_, entryText(*application_), 0644);
    } catch (const files::FileError& error) {
        throw LoginItemError(LoginItemError::Kind::registerFailed, file_, error.code);
    }
}

std::optional<std::string> AutostartLoginItem::renewEarlierEntry() {
    // Called once at start, before this instance writes the entry.
    files::removeLeftoverTemporaries(file_);
    std::error_code noEntry;
    if (!application_ || !fs::exists(fs::symlink_status(file_, noEntry))) return std::nullopt;
    try {
        // An entry that is a symbolic link (into a dotfiles folder, say) stays
        // one: what it leads to is renewed.
        const fs::path target = files::linkTarget(file_);
        if (target != file_) files::removeLeftoverTemporaries(target);
        std::error_code missing;
        if (!fs::exists(fs::symlink_status(target, missing))) {
            return "it links to " + target.string() + ", which does not exist";
        }
        const std::string text = files::readFile(target, DesktopEntryFile::largestFile);
        std::optional<DesktopEntryFile> entry = DesktopEntryFile::parse(text, file_);
        if (!entry || turnedOff(*entry) || entry->command() != std::vector<std::string>{application_->string()}) {
            return std::nullopt;
        }
        // Only the command changes; what else the user wrote stays byte for byte.
        std::optional<std::string> renewed = DesktopEntryFile::withValue(text, "Exec", loginCommand(*application_));
        if (!renewed) return std::nullopt;  // cannot be: the command came from that line
        files::writeAtomically(target, *renewed, files::existingMode(target, 0644));
    } catch (const files::FileError& error) {
        // Kept as it is: the next start tries again.
        return files::notRegularFile(error) ? "it is not a regular file" : error.description();
    }
    return std::nullopt;
}

void AutostartLoginItem::unregisterItem() {
    std::error_code error;
    fs::remove(file_, error);
    // A folder that is not there (or is a file) holds no entry either.
    if (error && error.value() != ENOENT && error.value() != ENOTDIR) {
        throw LoginItemError(LoginItemError::Kind::unregisterFailed, file_, error.value());
    }
}

}  // namespace quendral
