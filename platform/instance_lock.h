#pragma once

#include <filesystem>
#include <optional>

namespace quendral {

// The application's claim to run alone for this user: an exclusive lock on
// the file "app.lock" in the support folder, held for the life of the
// object and released by the system when the process ends, however it ends.
class InstanceLock {
public:
    // Takes the lock, creating the folder and the file when missing; nothing
    // when another instance holds it (and then nothing is written). A folder
    // or file that cannot be made or opened throws files::FileError.
    static std::optional<InstanceLock> acquire(const std::filesystem::path& supportFolder);

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

    static constexpr const char* fileName = "app.lock";

private:
    explicit InstanceLock(int fd) : fd_(fd) {}

    int fd_ = -1;
};

}  // namespace quendral
