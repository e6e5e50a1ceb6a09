#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace quendral::files {

// A failed file operation, with the system's error number and its description.
class FileError : public std::runtime_error {
public:
    FileError(std::filesystem::path path, int code, const std::string& operation);
    std::filesystem::path path;
    int code;  // errno
    // The system's description of `code`, e.g. "No such file or directory".
    std::string description() const;
};

// Creates the folder and any missing parents; folders it creates get `mode`.
void createDirectories(const std::filesystem::path& folder, mode_t mode = 0700);

// Writes the whole file or nothing: a temporary file beside it, fsync, rename
// over the old one, fsync of the folder. Creates the folder (0700) first.
void writeAtomically(const std::filesystem::path& file, std::string_view bytes, mode_t mode = 0600);

// The same, for a file written in pieces: the temporary file takes every
// piece, and only `commit` puts it in the file's place. Gone without a
// commit (an error, an exception), it leaves the old file as it was.
class AtomicFileWriter {
public:
    // Creates the folder (0700) and the temporary file.
    explicit AtomicFileWriter(std::filesystem::path file, mode_t mode = 0600);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void write(std::string_view bytes);
    // fsync, rename over the file, fsync of the folder.
    void commit();

private:
    std::filesystem::path file_;
    std::filesystem::path folder_;
    std::string temporary_;
    int fd_ = -1;
};

// The file that `file` names once symbolic links are followed: `file` itself
// when it is no link, the last link's target when that is missing (a file
// written there keeps the links). Throws FileError (ELOOP) for a loop.
std::filesystem::path linkTarget(const std::filesystem::path& file);

// The permission bits of an existing file, so that a file written anew can
// keep them; `otherwise` when there is none.
mode_t existingMode(const std::filesystem::path& file, mode_t otherwise);

// Removes the temporary files that the writers above left beside `file` when
// killed before their rename: "." + its name + ".quendral-tmp-" and six
// letters or digits. Any other name stays, a hidden one made by hand too (and
// so does what a version before that mark left: it cannot be told from one).
// Best effort; only for a file that nobody is writing meanwhile.
void removeLeftoverTemporaries(const std::filesystem::path& file);

// The same for every file of `folder`: each "." + a name + ".quendral-tmp-"
// and six letters or digits. Only for a folder that nobody else writes in.
void removeLeftoverTemporariesIn(const std::filesystem::path& folder);

// Syncs a folder's entries (a file made, renamed or removed in it) to disk;
// best effort, as a folder cannot always be opened.
void syncFolder(const std::filesystem::path& folder);

// Reads a whole regular file; a missing file, a folder, something other than a
// regular file, a file larger than maxBytes or a refused read throws FileError
// with its errno (ENOENT, EISDIR, EINVAL, EFBIG, EACCES, ...).
std::string readFile(const std::filesystem::path& file,
                     std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

// Whether readFile refused its file for being no regular file (a folder, a FIFO).
bool notRegularFile(const FileError& readError);

}  // namespace quendral::files
