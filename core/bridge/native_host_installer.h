#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/bridge/native_host_manifest.h"
#include "core/model/browser.h"

namespace quendral {

class NativeHostInstallError : public std::runtime_error {
public:
    enum class Kind {
        writeFailed,       // `description` says why
        browserNotFound,   // no data folder: the browser is not installed or never ran
        permissionDenied,  // the folder or the file may not be written
    };

    explicit NativeHostInstallError(Kind kind, std::string description = {});

    Kind kind;
    std::string description;  // only for writeFailed

    friend bool operator==(const NativeHostInstallError& a, const NativeHostInstallError& b) {
        return a.kind == b.kind && a.description == b.description;
    }
};

// Writes host manifests into browser data folders, only when their bytes change.
namespace NativeHostInstaller {

// Writes `<data folder>/NativeMessagingHosts/<name>.json`. Returns false when
// the file already holds exactly these bytes (nothing is touched), true when
// it was written; throws NativeHostInstallError. Never creates the data folder.
bool install(const NativeHostManifest& manifest, const std::filesystem::path& browserDataDirectory);

// The outcome for one data folder: written or unchanged, or why not.
struct Outcome {
    std::filesystem::path dataDirectory;
    bool written = false;
    std::optional<NativeHostInstallError> error;
};

// Installs into every distinct data folder of the catalogue, in catalogue
// order; each folder's outcome is independent of the others.
std::vector<Outcome> installAll(const NativeHostManifest& manifest, const Browser::DataRoot& root);

// Google Chrome's data folder on this system.
std::filesystem::path chromeDataDirectory(const Browser::DataRoot& root);

}  // namespace NativeHostInstaller

}  // namespace quendral
