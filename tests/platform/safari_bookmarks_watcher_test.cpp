/*
 * Checks a watcher that follows a folder tree and calls back once per batch of file events, when a
 * batch names a file called exactly Bookmarks.plist. File events arrive through the Qt event loop.
 * The tests run that loop with processEventsUntil until the watcher has put a batch timer on the
 * fake awake clock. Advancing the clock by the latency then closes the batch, and the fixture's
 * `changes` counter records each callback. Cases cover file names, kinds of change, subfolders,
 * repeated starts, destruction, a folder that cannot be watched, and a watched folder that is
 * removed and made again.
 */
#include "platform/safari_bookmarks_watcher.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "tests/support/common/temporary_folder.h"
#include "tests/support/platform/fake_clock.h"
#include "tests/support/platform/qt_application.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A batch is expected to close exactly this long after it opens; deliverBatch checks for a timer
// of this length.
constexpr Clock::Duration latency = 2s;

void write(const fs::path& file, const std::string& text = "<plist/>") {
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the function returns.
    std::ofstream(file) << text;
}

// Written as Safari does: a new file renamed over the old one.
void replace(const fs::path& file) {
    fs::path temporary = file;
    temporary += ".tmp";
    write(temporary);
    // Renaming over an existing file replaces it in one step, so the watcher sees a rename into
    // the folder rather than writes to the file.
    fs::rename(temporary, file);
}

class SafariBookmarksWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The watcher's events are delivered through a Qt event loop, which needs an application
        // object.
        testing::ensureQtApplication();
        fs::create_directories(safari);
    }

    std::unique_ptr<SafariBookmarksWatcher> makeWatcher(const fs::path& directory) {
        return std::make_unique<SafariBookmarksWatcher>(directory, latency, clock, [this] { ++changes; });
    }

    // Waits until the events of the last write have opened a batch, then lets
    // the batch's time pass.
    void deliverBatch() {
        // An ASSERT in a helper ends only the helper, so a failure here still lets the calling
        // test go on.
        ASSERT_TRUE(testing::processEventsUntil([&] { return !clock.waiting(ClockKind::awake).empty(); }));
        // A single timer of the full latency shows that a batch has just opened, and that no
        // earlier one is still pending.
        EXPECT_EQ(clock.waiting(ClockKind::awake), std::vector<Clock::Duration>{latency});
        clock.advance(latency);
    }

    testing::FakeClock clock;
    testing::TemporaryFolder home;
    fs::path safari = home / "Library/Safari";
    int changes = 0;
};

TEST_F(SafariBookmarksWatcherTest, ABatchNamingTheBookmarksFileCallsOnceAfterTheLatency) {
    write(safari / "Bookmarks.plist");
    auto watcher = makeWatcher(safari);
    watcher->start();
    ASSERT_TRUE(watcher->isWatching());
    replace(safari / "Bookmarks.plist");
    write(safari / "Bookmarks.plist");
    write(safari / "History.db");
    // The replace, the rewrite and the unrelated History.db write all fall into one batch.
    ASSERT_TRUE(testing::processEventsUntil([&] { return !clock.waiting(ClockKind::awake).empty(); }));
    // At 1 ms short of the latency no call has been made; the call comes exactly at 2 s, and the
    // timer is then gone.
    clock.advance(latency - 1ms);
    EXPECT_EQ(changes, 0);
    clock.advance(1ms);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(clock.waiting(ClockKind::awake).empty());
}

TEST_F(SafariBookmarksWatcherTest, OnlyAFileNamedBookmarksPlistCounts) {
    auto watcher = makeWatcher(safari);
    watcher->start();
    // These names differ from Bookmarks.plist by a prefix, a suffix or letter case. Each one gets
    // its own batch, so a name that wrongly counts is shown in the failure message.
    for (const char* name : {"History.db", "XBookmarks.plist", "Bookmarks.plist.tmp", "bookmarks.plist",
                             "OldBookmarks.plist"}) {
        write(safari / name);
        deliverBatch();
        EXPECT_EQ(changes, 0) << name;
    }
    // Removing an unrelated file still opens a batch, but no call is made for it.
    fs::remove(safari / "History.db");
    deliverBatch();
    EXPECT_EQ(changes, 0);
    fs::remove(safari / "Bookmarks.plist.tmp");
    write(safari / "Bookmarks.plist");
    deliverBatch();
    EXPECT_EQ(changes, 1);
}

TEST_F(SafariBookmarksWatcherTest, EveryKindOfChangeToTheFileCounts) {
    write(safari / "Bookmarks.plist");
    auto watcher = makeWatcher(safari);
    watcher->start();
    replace(safari / "Bookmarks.plist");
    deliverBatch();
    // A change of permissions alters only metadata, yet it is expected to count as one of the
    // five.
    fs::permissions(safari / "Bookmarks.plist", fs::perms::owner_read);
    deliverBatch();
    // Renaming the file away and renaming it back each count, because the name appears on one side
    // of the rename.
    fs::rename(safari / "Bookmarks.plist", safari / "Saved.plist");
    deliverBatch();
    fs::rename(safari / "Saved.plist", safari / "Bookmarks.plist");
    deliverBatch();
    fs::remove(safari / "Bookmarks.plist");
    deliverBatch();
    EXPECT_EQ(changes, 5);
}

TEST_F(SafariBookmarksWatcherTest, TheFileInASubFolderCountsWhenTheFolderCameBeforeOrAfterTheStart) {
    // This folder exists before the start, so it is watched from the start.
    fs::create_directories(safari / "Old/Deeper");
    auto watcher = makeWatcher(safari);
    watcher->start();
    write(safari / "Old/Deeper/Bookmarks.plist");
    deliverBatch();
    EXPECT_EQ(changes, 1);

    // Written at once, before the new folder's watch could be set.
    fs::create_directories(safari / "New/Inner");
    // The file is written before a watch on the new folder could be set, yet it is still expected
    // to count.
    write(safari / "New/Inner/Bookmarks.plist");
    deliverBatch();
    EXPECT_EQ(changes, 2);
    write(safari / "New/Inner/Bookmarks.plist");
    deliverBatch();
    EXPECT_EQ(changes, 3);

    // A folder moved out of Safari's is no longer watched.
    fs::rename(safari / "New", home / "Moved");
    // Moving the folder out opens a batch, but nothing under it is named Bookmarks.plist, so no
    // call is made.
    deliverBatch();
    EXPECT_EQ(changes, 3);
    write(home / "Moved/Inner/Bookmarks.plist");
    // The write to Other.txt opens a batch that deliverBatch can wait for; the write in the moved
    // folder must not add a call.
    write(safari / "Other.txt");
    deliverBatch();
    EXPECT_EQ(changes, 3);
}

TEST_F(SafariBookmarksWatcherTest, StartingTwiceWatchesOnce) {
    auto watcher = makeWatcher(safari);
    watcher->start();
    // A second start must not add a second set of watches, or one write would give two calls.
    watcher->start();
    write(safari / "Bookmarks.plist");
    deliverBatch();
    EXPECT_EQ(changes, 1);
}

TEST_F(SafariBookmarksWatcherTest, ChangesBeforeTheStartAreNotReported) {
    auto watcher = makeWatcher(safari);
    write(safari / "Bookmarks.plist");
    watcher->start();
    // Events arrive in order: had the earlier write been seen, it would be
    // in this batch or an earlier one.
    write(safari / "History.db");
    deliverBatch();
    EXPECT_EQ(changes, 0);
}

TEST_F(SafariBookmarksWatcherTest, NothingArrivesAfterTheWatcherIsGone) {
    auto watcher = makeWatcher(safari);
    watcher->start();
    write(safari / "Bookmarks.plist");
    ASSERT_TRUE(testing::processEventsUntil([&] { return !clock.waiting(ClockKind::awake).empty(); }));
    // The watcher is destroyed with a batch pending, so its timer is cancelled and the callback
    // never runs.
    watcher.reset();
    EXPECT_TRUE(clock.waiting(ClockKind::awake).empty());
    clock.advance(latency);
    EXPECT_EQ(changes, 0);
}

TEST_F(SafariBookmarksWatcherTest, AWatchThatCannotBeSetWatchesNothingAndTheNextStartTriesAgain) {
    fs::path missing = home / "Library/Missing";
    auto watcher = makeWatcher(missing);
    watcher->start();
    EXPECT_FALSE(watcher->isWatching());
    // A plain file at the path fails like a missing folder, and each start tries again.
    write(home / "Library/Missing");  // a file, not a folder
    watcher->start();
    EXPECT_FALSE(watcher->isWatching());
    fs::remove(home / "Library/Missing");
    fs::create_directories(missing);
    watcher->start();
    ASSERT_TRUE(watcher->isWatching());
    write(missing / "Bookmarks.plist");
    deliverBatch();
    EXPECT_EQ(changes, 1);
}

TEST_F(SafariBookmarksWatcherTest, TheWatchEndsWithItsFolderAndStartsAgainOnAFolderRecreated) {
    auto watcher = makeWatcher(safari);
    watcher->start();
    fs::remove_all(safari);
    // The watch ends when its folder is removed, and this is noticed only through the event loop.
    ASSERT_TRUE(testing::processEventsUntil([&] { return !watcher->isWatching(); }));
    fs::create_directories(safari);
    watcher->start();
    ASSERT_TRUE(watcher->isWatching());
    // The removal opened a batch before the restart, but no Bookmarks.plist was affected, so it
    // gives no call.
    clock.advance(latency);  // the batch of the removal
    EXPECT_EQ(changes, 0);
    write(safari / "Bookmarks.plist");
    deliverBatch();
    EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace quendral
