#include "core/support/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/support/file_descriptor.h"
#include "core/support/read_ahead.h"

namespace quendral::files {
namespace {

namespace fs = std::filesystem;

// As many links as the system follows in one path.
constexpr int mostLinksFollowed = 40;

// What mkostemp puts in place of the X's.
constexpr std::size_t temporarySuffixLength = 6;

// The writers' temporaries carry a mark of their own, so that a hidden name
// made by hand beside the file (".state.json.backup") is never taken for one.
constexpr std::string_view temporaryMark = ".quendral-tmp-";

std::string temporaryPrefix(const fs::path& file) {
    return "." + file.filename().string() + std::string(temporaryMark);
}

// The mark and what mkostemp made of the X's end `name`.
bool endsLikeATemporary(std::string_view name) {
    if (name.size() < temporaryMark.size() + temporarySuffixLength) return false;
    const std::string_view suffix = name.substr(name.size() - temporarySuffixLength);
    return name.substr(0, name.size() - temporarySuffixLength).ends_with(temporaryMark) &&
           std::all_of(suffix.begin(), suffix.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

bool isTemporaryOf(const std::string& name, const std::string& prefix) {
    return name.size() == prefix.size() + temporarySuffixLength && name.starts_with(prefix) && endsLikeATemporary(name);
}

// "." + a name of at least one character + the mark and its letters.
bool isAnyTemporary(const std::string& name) {
    return name.size() > 1 + temporaryMark.size() + temporarySuffixLength && name.starts_with('.') &&
           endsLikeATemporary(name);
}

// Removes the regular files of `folder` whose names `matches` (no links).
template <typename Matches>
void removeFilesIn(const fs::path& folder, Matches matches) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (matches(it->path().filename().string()) && it->is_regular_file(ignored) && !it->is_symlink(ignored)) {
            fs::remove(it->path(), ignored);
        }
    }
}

}  // namespace

void syncFolder(const fs::path& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());
}

FileError::FileError(fs::path path, int code, const std::string& operation)
    : std::runtime_error(operation + " " + path.string() + ": " + std::strerror(code)),
      path(std::move(path)),
      code(code) {}

std::string FileError::description() const {
    return std::strerror(code);
}

void createDirectories(const fs::path& folder, mode_t mode) {
    if (folder.empty()) return;
    std::vector<fs::path> toCreate;
    for (fs::path current = folder; !current.empty(); current = current.parent_path()) {
        struct stat info {};
        if (::stat(current.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) throw FileError(current, ENOTDIR, "create folder");
            break;
        }
        toCreate.push_back(current);
        if (current == current.parent_path()) break;
    }
    for (auto it = toCreate.rbegin(); it != toCreate.rend(); ++it) {
        if (::mkdir(it->c_str(), mode) != 0 && errno != EEXIST) {
            throw FileError(*it, errno, "create folder");
        }
    }
}

void writeAtomically(const fs::path& file, std::string_view bytes, mode_t mode) {
    AtomicFileWriter writer(file, mode);
    writer.write(bytes);
    writer.commit();
}

AtomicFileWriter::AtomicFileWriter(fs::path file, mode_t mode) : file_(std::move(file)), folder_(file_.parent_path()) {
    if (folder_.empty()) folder_ = ".";
    createDirectories(folder_);
    temporary_ = (folder_ / (temporaryPrefix(file_) + std::string(temporarySuffixLength, 'X'))).string();
    fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ < 0) throw FileError(file_, errno, "create temporary file for");
    if (::fchmod(fd_, mode) != 0) {
        int code = errno;
        ::close(std::exchange(fd_, -1));
        ::unlink(temporary_.c_str());
        throw FileError(file_, code, "set mode of");
    }
}

AtomicFileWriter::~AtomicFileWriter() {
    if (fd_ < 0 && temporary_.empty()) return;
    if (fd_ >= 0) ::close(fd_);
    ::unlink(temporary_.c_str());
}

void AtomicFileWriter::write(std::string_view bytes) {
    if (!writeAll(fd_, bytes)) throw FileError(file_, errno, "write");
}

void AtomicFileWriter::commit() {
    if (::fsync(fd_) != 0) throw FileError(file_, errno, "sync");
    if (::close(std::exchange(fd_, -1)) != 0) throw FileError(file_, errno, "close");
    if (::rename(temporary_.c_str(), file_.c_str()) != 0) throw FileError(file_, errno, "replace");
    temporary_.clear();
    syncFolder(folder_);
}

fs::path linkTarget(const fs::path& file) {
    fs::path current = file;
    for (int followed = 0; followed < mostLinksFollowed; ++followed) {
        std::error_code error;
        fs::path target = fs::read_symlink(current, error);
        // No link (or nothing there): what is written or read here is the file.
        if (error) return current;
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    throw FileError(file, ELOOP, "follow links of");
}

mode_t existingMode(const fs::path& file, mode_t otherwise) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return otherwise;
    return info.st_mode & 07777;
}

void removeLeftoverTemporaries(const fs::path& file) {
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    const std::string prefix = temporaryPrefix(file);
    removeFilesIn(folder, [&](const std::string& name) { return isTemporaryOf(name, prefix); });
}

void removeLeftoverTemporariesIn(const fs::path& folder) {
    removeFilesIn(folder, isAnyTemporary);
}

std::string readFile(const fs::path& file, std::size_t maxBytes) {
    // Non-blocking open, so a FIFO in the file's place cannot hang the reader.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) throw FileError(file, errno, "open");
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throw FileError(file, errno, "inspect");
    if (S_ISDIR(info.st_mode)) throw FileError(file, EISDIR, "read");
    if (!S_ISREG(info.st_mode)) throw FileError(file, EINVAL, "read");
    const auto size = static_cast<std::uintmax_t>(info.st_size);
    if (size > maxBytes) throw FileError(file, EFBIG, "read");
    std::string content;
    // The size is a hint only (the file may change while read); a sparse giant
    // file must not allocate everything up front.
    content.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(size, 64u << 20)) + readAheadRoom);
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            throw FileError(file, errno, "read");
        }
        if (count == 0) break;
        if (static_cast<std::size_t>(count) > maxBytes - content.size()) throw FileError(file, EFBIG, "read");
        content.append(buffer, static_cast<std::size_t>(count));
    }
    return content;
}

bool notRegularFile(const FileError& readError) {
    return readError.code == EISDIR || readError.code == EINVAL;
}

}  // namespace quendral::files
