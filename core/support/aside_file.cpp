#include "core/support/aside_file.h"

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

}  // namespace quendral::files
