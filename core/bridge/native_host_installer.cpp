/*
 * Installs a native-messaging host manifest into browser data folders and maps file errors to
 * NativeHostInstallError. install checks the folder and the name, clears leftover temporaries,
 * compares the file's current bytes with the manifest's encoding, and writes atomically only when
 * they differ. installAll runs install on each distinct data folder and records each result or
 * error without stopping.
 */
#include "core/bridge/native_host_installer.h"

#include <cerrno>
#include <system_error>

#include "core/support/atomic_file.h"
#include "core/support/file_names.h"

namespace quendral {
namespace {

using Kind = NativeHostInstallError::Kind;

// Builds the runtime_error message; description appears only for writeFailed.
std::string describe(Kind kind, const std::string& description) {
    switch (kind) {
        case Kind::writeFailed: return "could not write the host manifest: " + description;
        case Kind::browserNotFound: return "the browser's data folder does not exist";
        case Kind::permissionDenied: return "no permission to write the host manifest";
    }
    // Reached only for a Kind value outside the listed enumerators.
    return "host manifest not installed";
}

// EACCES and EPERM become permissionDenied, dropping the text; any other error keeps error.what()
// as the description.
NativeHostInstallError installError(const files::FileError& error) {
    if (error.code == EACCES || error.code == EPERM) return NativeHostInstallError(Kind::permissionDenied);
    return NativeHostInstallError(Kind::writeFailed, error.what());
}

// Any read failure gives nullopt, which never equals the encoded bytes, so install goes on to the
// write.
std::optional<std::string> currentContent(const std::filesystem::path& file) {
    try {
        return files::readFile(file);
    } catch (const files::FileError&) {
        return std::nullopt;  // missing or unreadable: the write decides
    }
}

}  // namespace

NativeHostInstallError::NativeHostInstallError(Kind kind, std::string description)
    : std::runtime_error(describe(kind, description)), kind(kind), description(std::move(description)) {}

namespace NativeHostInstaller {

bool install(const NativeHostManifest& manifest, const std::filesystem::path& browserDataDirectory) {
    std::error_code ignored;
    // The error code is ignored: a folder that cannot be examined counts as missing.
    if (!std::filesystem::is_directory(browserDataDirectory, ignored)) throw NativeHostInstallError(Kind::browserNotFound);
    // The manifest's name becomes a file name: it must not lead anywhere else.
    if (!files::isPlainName(manifest.name)) {
        throw NativeHostInstallError(Kind::writeFailed, "invalid host name \"" + manifest.name + "\"");
    }
    const std::filesystem::path hosts = browserDataDirectory / "NativeMessagingHosts";
    const std::filesystem::path file = hosts / (manifest.name + ".json");
    const std::string bytes = manifest.encoded();
    // Only this instance writes the manifest: what a write killed midway left goes.
    files::removeLeftoverTemporaries(file);
    // Equal content returns before any folder or file is touched.
    if (currentContent(file) == bytes) return false;
    try {
        // Browsers and other hosts share this folder: the usual modes, not private ones.
        files::createDirectories(hosts, 0755);
        files::writeAtomically(file, bytes, 0644);
    } catch (const files::FileError& error) {
        throw installError(error);
    }
    return true;
}

std::vector<Outcome> installAll(const NativeHostManifest& manifest, const Browser::DataRoot& root) {
    std::vector<Outcome> outcomes;
    // A folder's error is stored in its outcome and the loop moves on to the next folder.
    for (const std::filesystem::path& folder : Browser::distinctDataDirectories(root)) {
        Outcome outcome{folder, false, std::nullopt};
        try {
            outcome.written = install(manifest, folder);
        } catch (const NativeHostInstallError& error) {
            outcome.error = error;
        }
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

std::filesystem::path chromeDataDirectory(const Browser::DataRoot& root) {
    // Takes the first of the data directories listed for the browser with ID "chrome".
    return Browser::withID("chrome")->dataDirectories(root).front();
}

}  // namespace NativeHostInstaller

}  // namespace quendral
