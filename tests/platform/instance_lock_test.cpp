/*
 * Tests InstanceLock::acquire, which creates the folder and an app.lock file holding the holder's
 * process id, and returns an empty optional while another holder exists in this process or in
 * another. Other processes are simulated with fork: the child tries the lock and reports the
 * outcome through its exit status. The lock is released when its holder is destroyed or its
 * process dies, and moving it transfers the hold.
 */
#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "core/support/atomic_file.h"
#include "tests/support/common/temporary_folder.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// Whether another process could take the lock now (it exits at once).
bool anotherProcessCouldTakeIt(const fs::path& folder) {
    // The child tries the lock and leaves through _exit, so no test-framework teardown or exit
    // handlers run in the copy.
    pid_t child = ::fork();
    if (child == 0) _exit(InstanceLock::acquire(folder) ? 0 : 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    // True only for a normal exit with status 0; a crash counts as refused.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(InstanceLockTest, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
    testing::TemporaryFolder home;
    fs::path support = home / "data/Quendral";
    std::optional<InstanceLock> first = InstanceLock::acquire(support);
    ASSERT_TRUE(first);
    EXPECT_TRUE(fs::is_regular_file(support / "app.lock"));

    // A second acquire in the same process is refused too; holding the lock does not let its
    // holder take it again.
    EXPECT_FALSE(InstanceLock::acquire(support));     // in this process
    EXPECT_FALSE(anotherProcessCouldTakeIt(support));  // in another

    std::optional<InstanceLock> moved = std::move(first);
    // Only the moved-to lock still holds it, so another process is still refused.
    first.reset();  // the moved-from lock releases nothing
    EXPECT_FALSE(anotherProcessCouldTakeIt(support));

    moved.reset();
    EXPECT_TRUE(anotherProcessCouldTakeIt(support));
    EXPECT_TRUE(InstanceLock::acquire(support));
}

TEST(InstanceLockTest, ALockLeftByAProcessThatDiedIsFree) {
    testing::TemporaryFolder home;
    pid_t child = ::fork();
    if (child == 0) {
        auto lock = InstanceLock::acquire(home.path());
        _exit(lock ? 0 : 1);  // ends without letting go
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // The child never released the lock, yet its death freed it.
    EXPECT_TRUE(InstanceLock::acquire(home.path()));
}

TEST(InstanceLockTest, ARefusedInstanceWritesNothing) {
    testing::TemporaryFolder home;
    auto first = InstanceLock::acquire(home.path());
    ASSERT_TRUE(first);
    std::string before = files::readFile(home / "app.lock");
    // The lock file holds the holder's process id followed by a newline.
    EXPECT_EQ(before, std::to_string(::getpid()) + "\n");
    auto modified = fs::last_write_time(home / "app.lock");
    EXPECT_FALSE(InstanceLock::acquire(home.path()));
    EXPECT_EQ(files::readFile(home / "app.lock"), before);
    // The unchanged time shows that a refused attempt does not rewrite the file.
    EXPECT_EQ(fs::last_write_time(home / "app.lock"), modified);
}

TEST(InstanceLockTest, AFolderThatCannotBeMadeIsAnError) {
    testing::TemporaryFolder home;
    std::ofstream(home / "file") << "x";
    // The parent path is a regular file, so the folder cannot be created.
    EXPECT_THROW(InstanceLock::acquire(home / "file/Quendral"), files::FileError);
    fs::create_directories(home / "Quendral/app.lock");  // a folder in the lock's place
    EXPECT_THROW(InstanceLock::acquire(home / "Quendral"), files::FileError);
}

}  // namespace
}  // namespace quendral
