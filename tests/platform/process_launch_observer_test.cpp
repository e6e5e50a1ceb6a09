/*
 * Checks how processes are read from a proc-style folder tree, and how an observer that scans that
 * tree reports browser launches. FakeProcessTable builds numbered folders with "exe" links inside
 * a temporary folder, so each test decides exactly which processes exist. The fixture builds the
 * observer on first use, with a fake clock and a 5 s interval, and records every identifier its
 * launch callback receives in `launched`. Advancing the fake clock drives the scans, so each test
 * can check `launched` after any interval.
 */
#include "platform/process_launch_observer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/process_table.h"
#include "tests/support/common/temporary_folder.h"
#include "tests/support/platform/fake_clock.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A proc file system of the test's own: one folder per process, with its
// "exe" link naming the executable (which need not exist).
class FakeProcessTable {
public:
    void start(int pid, const std::string& executable) {
        fs::create_directories(folder / std::to_string(pid));
        // The link may point at a path that does not exist, because only the link's own text is
        // expected back.
        fs::create_symlink(executable, folder / std::to_string(pid) / "exe");
    }
    // Removing the folder with its link makes the pid vanish from the next scan, as a process that
    // has ended would.
    void end(int pid) { fs::remove_all(folder / std::to_string(pid)); }

    testing::TemporaryFolder folder;
};

TEST(ProcessTableTest, ReadsTheExecutableOfEveryProcessItCan) {
    FakeProcessTable table;
    table.start(12, "/usr/bin/bash");
    table.start(345, "/opt/google/chrome/chrome (deleted)");
    // Folder 77 has no link, "self" and "sys" are not numbers, and pid 0 is excluded as well, so
    // only pids 12 and 345 are expected back.
    fs::create_directories(table.folder / "77");  // no exe: ended, or another user's
    fs::create_directories(table.folder / "self");
    fs::create_directories(table.folder / "sys");
    table.start(0, "/bin/zero");

    std::vector<ProcessTable::Process> processes = ProcessTable::running(table.folder.path());
    // The test does not rely on the order of folder entries, so it sorts by pid before comparing.
    std::sort(processes.begin(), processes.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    // The " (deleted)" suffix on pid 345's link is expected to be stripped from the executable
    // path.
    EXPECT_EQ(processes, (std::vector<ProcessTable::Process>{{12, "/usr/bin/bash"}, {345, "/opt/google/chrome/chrome"}}));
}

// With no argument the real table is read, and this test process must be in it with the same
// executable as /proc/self/exe.
TEST(ProcessTableTest, ThisProcessIsInTheRealTable) {
    std::vector<ProcessTable::Process> processes = ProcessTable::running();
    auto self = std::find_if(processes.begin(), processes.end(),
                             [](const ProcessTable::Process& process) { return process.pid == ::getpid(); });
    ASSERT_NE(self, processes.end());
    EXPECT_EQ(self->executable, fs::read_symlink("/proc/self/exe"));
}

class ProcessLaunchObserverTest : public ::testing::Test {
protected:
    ProcessLaunchObserver& observer() {
        if (!observer_) {
            // Building the observer lazily lets a test fill the table before the observer's first
            // scan.
            observer_ = std::make_unique<ProcessLaunchObserver>(clock, table.folder.path(), 5s);
            observer_->setOnLaunch([this](const std::string& identifier) { launched.push_back(identifier); });
        }
        return *observer_;
    }

    testing::FakeClock clock;
    FakeProcessTable table;
    std::unique_ptr<ProcessLaunchObserver> observer_;
    std::vector<std::string> launched;
};

TEST_F(ProcessLaunchObserverTest, ABrowserThatStartsRunningIsReportedOnce) {
    table.start(100, "/usr/bin/bash");
    table.start(200, "/opt/brave.com/brave/brave");  // ran before the first look
    observer().start();
    clock.advance(5s);
    // Pid 200 was running before the start, so it counts as already running, not as a launch.
    EXPECT_TRUE(launched.empty());

    table.start(300, "/opt/google/chrome/chrome");
    table.start(301, "/opt/google/chrome/chrome");  // its other processes
    table.start(302, "/usr/lib/chromium/chromium");
    table.start(303, "/usr/lib/chromium-browser-fake/chromium");  // not a browser's folder
    table.start(304, "/usr/bin/google-chrome");                   // a launcher script's link, not the browser
    // Scans fall due every 5 s of awake time, so the processes started at 300 to 304 stay
    // unreported until the full interval has passed.
    clock.advance(4s);
    EXPECT_TRUE(launched.empty());  // not looked yet
    clock.advance(1s);
    // Pids 300 and 301 share one executable and give a single identifier, and 302 gives the
    // second; 303 and 304 give nothing because their paths are not a browser's own executable.
    EXPECT_EQ(launched, (std::vector<std::string>{"com.google.Chrome", "org.chromium.Chromium"}));

    table.start(305, "/opt/google/chrome/chrome");  // another process of a running browser
    clock.advance(5s);
    // Pid 305 belongs to a browser that is still running, so the count stays at 2.
    EXPECT_EQ(launched.size(), 2u);
}

TEST_F(ProcessLaunchObserverTest, ABrowserQuitAndStartedAgainIsALaunchAgain) {
    observer().start();
    table.start(300, "/opt/google/chrome/chrome");
    clock.advance(5s);
    table.end(300);
    clock.advance(5s);
    // The browser was gone in the previous scan, so this process counts as a new launch even
    // though its path carries the " (deleted)" suffix.
    table.start(310, "/opt/google/chrome/chrome (deleted)");  // updated while running
    clock.advance(5s);
    EXPECT_EQ(launched, (std::vector<std::string>{"com.google.Chrome", "com.google.Chrome"}));
}

TEST_F(ProcessLaunchObserverTest, ItLooksOnlyWhileAwakeAndNotAfterItIsGone) {
    observer().start();
    observer().start();
    // Two starts leave a single pending 5 s timer, and it is on the awake clock only.
    EXPECT_EQ(clock.waiting(ClockKind::awake), std::vector<Clock::Duration>{5s});
    EXPECT_TRUE(clock.waiting(ClockKind::continuous).empty());
    observer_.reset();
    // Destroying the observer cancels its pending timer.
    EXPECT_TRUE(clock.waiting(ClockKind::awake).empty());
}

TEST_F(ProcessLaunchObserverTest, AMissingTableReportsNothing) {
    table.start(300, "/opt/google/chrome/chrome");
    // The "absent" folder is never created, so the scans find no processes even though pid 300 is
    // in the table folder.
    ProcessLaunchObserver missing(clock, table.folder / "absent", 5s);
    missing.setOnLaunch([&](const std::string& identifier) { launched.push_back(identifier); });
    missing.start();
    clock.advance(10s);
    EXPECT_TRUE(launched.empty());
}

}  // namespace
}  // namespace quendral
