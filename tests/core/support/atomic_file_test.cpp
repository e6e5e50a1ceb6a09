/*
 * Checks writeAtomically and AtomicFileWriter, which put a whole new file in place or leave the
 * old one untouched. It also checks readFile's size limit and errno reporting, linkTarget's
 * symbolic link resolution, and existingMode's fallback for paths that are not regular files.
 * Every test works inside a TemporaryFolder, so files from one test never reach another.
 */
#include "core/support/atomic_file.h"

#include <cerrno>
#include <tuple>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/common/temporary_folder.h"

namespace quendral::files {
namespace {

// Masking with 07777 keeps only the permission, setuid, setgid and sticky bits, dropping the file
// type bits that st_mode also carries.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(AtomicFile, WritesWholeFilesInNewPrivateFolders) {
    testing::TemporaryFolder folder;
    auto file = folder / "a/b/state.json";
    writeAtomically(file, "first");
    writeAtomically(file, "second");
    EXPECT_EQ(readFile(file), "second");
    // A written file gets mode 0600, and each folder created on the way gets 0700.
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(folder / "a"), 0700u);
    EXPECT_EQ(modeOf(folder / "a/b"), 0700u);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "a/b"), {}), 1);
}

TEST(AtomicFile, AFailedWriteKeepsTheOldFile) {
    testing::TemporaryFolder folder;
    auto file = folder / "kept";
    writeAtomically(file, "old");
    std::filesystem::create_directory(folder / "blocked");
    // Writing over an existing folder fails, and so does writing beneath a path that is a regular
    // file. Both throw FileError and leave "kept" unchanged.
    EXPECT_THROW(writeAtomically(folder / "blocked", "new"), FileError);
    EXPECT_THROW(writeAtomically(file / "inside", "new"), FileError);
    EXPECT_EQ(readFile(file), "old");
}

TEST(AtomicFile, AFileWrittenInPiecesTakesTheOldOnesPlaceOnlyOnCommit) {
    testing::TemporaryFolder folder;
    auto file = folder / "state.json";
    writeAtomically(file, "old");
    {
        // A writer destroyed without commit leaves the old text in place and no temporary file
        // behind; the single entry counted at the end shows this.
        AtomicFileWriter abandoned(file);
        abandoned.write("new ");
    }
    AtomicFileWriter writer(file);
    writer.write("new ");
    writer.write("text");
    // Pieces written before commit stay invisible at the target path.
    EXPECT_EQ(readFile(file), "old");
    writer.commit();
    EXPECT_EQ(readFile(file), "new text");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(AtomicFile, ReadErrorsCarryTheirErrno) {
    testing::TemporaryFolder folder;
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    writeAtomically(folder / "big", "12345");
    EXPECT_EQ(readFile(folder / "big", 5), "12345");
    // Each case gives a path, a byte limit and the expected errno. The five-byte file passes with
    // a limit of 5 and fails with EFBIG at 4. A FIFO and /dev/zero are not regular files and fail
    // with EINVAL instead of being read.
    const std::tuple<std::filesystem::path, std::size_t, int> cases[] = {
        {folder / "missing", 10, ENOENT},
        {folder.path(), 10, EISDIR},
        {folder / "fifo", 10, EINVAL},  // never blocks waiting for a writer
        {"/dev/zero", 10, EINVAL},
        {folder / "big", 4, EFBIG},
    };
    for (const auto& [path, limit, code] : cases) {
        try {
            readFile(path, limit);
            FAIL() << path;
        } catch (const FileError& error) {
            EXPECT_EQ(error.code, code);
            EXPECT_FALSE(error.description().empty());
        }
    }
}

TEST(AtomicFile, LinksAreFollowedToTheFileTheyName) {
    testing::TemporaryFolder folder;
    std::filesystem::create_directory(folder / "elsewhere");
    // A relative link target is resolved against the link's own folder. The target need not exist,
    // and a link to a link is followed to the end.
    std::filesystem::create_symlink("elsewhere/target", folder / "relative");
    std::filesystem::create_symlink(folder / "relative", folder / "chained");
    // Two links naming each other make linkTarget throw with ELOOP rather than spin.
    std::filesystem::create_symlink("loop-b", folder / "loop-a");
    std::filesystem::create_symlink("loop-a", folder / "loop-b");
    EXPECT_EQ(linkTarget(folder / "plain"), folder / "plain");
    EXPECT_EQ(linkTarget(folder / "relative"), folder / "elsewhere/target") << "a missing target too";
    EXPECT_EQ(linkTarget(folder / "chained"), folder / "elsewhere/target");
    try {
        linkTarget(folder / "loop-a");
        FAIL();
    } catch (const FileError& error) {
        EXPECT_EQ(error.code, ELOOP);
    }
}

TEST(AtomicFile, AnExistingFileTellsItsMode) {
    testing::TemporaryFolder folder;
    writeAtomically(folder / "shared", "x", 0644);
    // existingMode returns the mode of an existing regular file. For a missing path or a folder,
    // it returns the fallback passed in.
    EXPECT_EQ(existingMode(folder / "shared", 0600), 0644u);
    EXPECT_EQ(existingMode(folder / "missing", 0600), 0600u);
    EXPECT_EQ(existingMode(folder.path(), 0600), 0600u) << "a folder is no file to keep the mode of";
}

}  // namespace
}  // namespace quendral::files
