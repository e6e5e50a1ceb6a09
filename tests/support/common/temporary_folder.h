#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quendral::testing {

// A fresh folder under the system's temporary folder, removed with its content.
class TemporaryFolder {
public:
    TemporaryFolder();
    // A fresh folder under `parent` instead.
    explicit TemporaryFolder(const std::filesystem::path& parent);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

private:
    std::filesystem::path path_;
};

// A folder in memory (/dev/shm) when the system has a writable one, else the
// system's temporary folder: for tests that write and sync many files, where
// waiting for a disk would only make them slow.
std::filesystem::path memoryBackedTemporaryPath();

// Sets (or, with nullopt, unsets) an environment variable for a scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// HOME at a temporary folder, and XDG_CONFIG_HOME / XDG_DATA_HOME unset, so
// every location follows from the home folder.
class TemporaryHome {
public:
    TemporaryHome();
    const std::filesystem::path& path() const { return folder_.path(); }

private:
    TemporaryFolder folder_;
    ScopedEnvironment home_;
    ScopedEnvironment config_;
    ScopedEnvironment data_;
};

}  // namespace quendral::testing
