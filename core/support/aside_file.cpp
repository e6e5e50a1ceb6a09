#include "core/support/aside_file.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "core/support/file_descriptor.h"

namespace quendral::files {

std::filesystem::path asidePath(const std::filesystem::path& file, Date date) {
    std::filesystem::path aside = file;
    aside += ".unreadable-" + dates::backupStamp(date);
    return aside;
}

std::error_code setAside(const std::filesystem::path& file, Date date) {
    std::error_code error;
    std::filesystem::rename(file, asidePath(file, date), error);
    return error;
}

std::error_code keepAside(const std::filesystem::path& file, Date date) {
    const std::filesystem::path aside = asidePath(file, date);
    std::error_code error;
    std::filesystem::create_hard_link(file, aside, error);
    if (!error || error == std::errc::file_exists) return error;
    error.clear();
    std::filesystem::copy_file(file, aside, std::filesystem::copy_options::none, error);
    if (error == std::errc::file_exists) return error;  // not ours to remove
    if (!error) {
        // A copy must reach the disk before the file it stands for is replaced.
        FileDescriptor copy(::open(aside.c_str(), O_RDONLY | O_CLOEXEC));
        if (copy.isOpen() && ::fsync(copy.get()) == 0) return {};
        error.assign(errno, std::generic_category());
    }
    std::error_code ignored;
    std::filesystem::remove(aside, ignored);  // a copy cut short
    return error;
}

}  // namespace quendral::files
