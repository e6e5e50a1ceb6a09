/*
 * Creates and removes uniquely named test folders, chooses a memory-backed parent when one is
 * writable, and swaps environment variables for the length of a scope. TemporaryHome builds its
 * folder first, then points HOME at it and unsets both XDG variables. Members are destroyed in
 * reverse order, so the variables are restored before the folder is removed.
 */
#include "tests/support/common/temporary_folder.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

namespace quendral::testing {

TemporaryFolder::TemporaryFolder() : TemporaryFolder(std::filesystem::temp_directory_path()) {}

TemporaryFolder::TemporaryFolder(const std::filesystem::path& parent) {
    // mkdtemp fills in the six trailing X's in place, so the string must be writable and end with
    // them; the filled-in name becomes the path.
    std::string pattern = (parent / "quendral-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    // Owner permissions are given back first, so a subfolder a test made read-only does not stop
    // remove_all; errors are ignored, so destruction never throws.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path memoryBackedTemporaryPath() {
    const std::filesystem::path memory = "/dev/shm";
    std::error_code error;
    // The folder must exist and also allow writing and searching; otherwise the system's temporary
    // folder is used.
    if (std::filesystem::is_directory(memory, error) && ::access(memory.c_str(), W_OK | X_OK) == 0) return memory;
    return std::filesystem::temp_directory_path();
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
    // Saved before the change, so the destructor puts back the old value, or unsets the variable
    // when there was none.
    if (const char* old = std::getenv(name_.c_str())) previous_ = old;
    if (value) {
        ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

ScopedEnvironment::~ScopedEnvironment() {
    if (previous_) {
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

TemporaryHome::TemporaryHome()
    : home_("HOME", folder_.path().string()),
      config_("XDG_CONFIG_HOME", std::nullopt),
      data_("XDG_DATA_HOME", std::nullopt) {}

}  // namespace quendral::testing
