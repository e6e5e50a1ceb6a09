/*
 * Tests InstanceSocket, which listens on a Unix socket in the support folder and calls its show
 * callback when a client of the owning user sends exactly "show\n" and then its end. askToShow is
 * what a later launch calls: it connects and sends the request, waiting up to the given patience
 * for an instance to appear or to take the connection. The instance is served from the Qt event
 * loop, so the fixture keeps a Qt application ready and tests pump events until shows changes.
 */
#include "platform/instance_socket.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "core/bridge/unix_socket_address.h"
#include "core/support/atomic_file.h"
#include "core/support/file_descriptor.h"
#include "tests/support/common/temporary_folder.h"
#include "tests/support/platform/qt_application.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class InstanceSocketTest : public ::testing::Test {
protected:
    fs::path support() const { return home.path() / "data/Quendral"; }
    fs::path socketPath() const { return support() / InstanceSocket::fileName; }

    // The owner is the only user whose requests are acted on; passing another uid makes this test
    // process a foreign client.
    std::unique_ptr<InstanceSocket> listen(uid_t owner = ::geteuid()) {
        return std::make_unique<InstanceSocket>(support(), [this] { ++shows; }, owner);
    }

    // Sends `bytes` as a client and its end, and waits until the instance
    // hangs up: by then it has made of them what it does.
    void sendUntilHungUp(const std::string& bytes) {
        std::optional<sockaddr_un> address = UnixSocketAddress::make(socketPath());
        ASSERT_TRUE(address);
        // Non-blocking, because the instance runs on this same thread: a blocking recv would stop
        // the event loop that must answer.
        FileDescriptor client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        ASSERT_EQ(::connect(client.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
        // MSG_NOSIGNAL turns a peer that has closed into an error return instead of a SIGPIPE.
        ASSERT_EQ(::send(client.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
        ::shutdown(client.get(), SHUT_WR);
        ASSERT_TRUE(testing::processEventsUntil([&] {
            char byte = 0;
            ssize_t got = ::recv(client.get(), &byte, 1, 0);
            // 0 is an orderly hang-up and any error other than EAGAIN also ends the wait; EAGAIN
            // means the instance has not finished yet.
            return got == 0 || (got < 0 && errno != EAGAIN);
        }));
    }

    testing::QtApplicationReady qt;
    testing::TemporaryFolder home;
    int shows = 0;
};

TEST_F(InstanceSocketTest, ALaterLaunchAsksTheInstanceToShowItsMenu) {
    files::createDirectories(support());
    // A regular file left at the socket path is replaced by the socket.
    files::writeAtomically(socketPath(), "left by an earlier run");
    auto instance = listen();
    struct stat status {};
    ASSERT_EQ(::stat(socketPath().c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    // Only the owner may read or write the socket.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // Zero patience is enough because the instance is already listening.
    EXPECT_TRUE(InstanceSocket::askToShow(support(), 0ms));
    EXPECT_TRUE(testing::processEventsUntil([&] { return shows == 1; }));
    EXPECT_TRUE(InstanceSocket::askToShow(support(), 0ms));
    EXPECT_TRUE(testing::processEventsUntil([&] { return shows == 2; }));

    instance.reset();
    // Destroying the instance removes its socket file.
    EXPECT_FALSE(fs::exists(socketPath()));
}

TEST_F(InstanceSocketTest, ALaunchWaitsForAnInstanceStillStartingAndGivesUpWhenThereIsNone) {
    // With no instance and zero patience, the launch gives up at once.
    EXPECT_FALSE(InstanceSocket::askToShow(support(), 0ms));

    // Runs on another thread because this thread must create the instance; 60s only bounds a
    // failing test.
    std::future<bool> asked = std::async(std::launch::async, [&] { return InstanceSocket::askToShow(support(), 60s); });
    auto instance = listen();
    // askToShow completes while this thread is blocked and no events are processed; the show
    // itself happens once events run below.
    EXPECT_TRUE(asked.get());
    EXPECT_TRUE(testing::processEventsUntil([&] { return shows == 1; }));
}

TEST_F(InstanceSocketTest, ALaunchGivesUpInItsPatienceWhenTheInstanceTakesNoMoreConnections) {
    // An instance whose main thread never gets round to accepting: its
    // backlog fills up, and later connections would wait for it.
    files::createDirectories(support());
    std::optional<sockaddr_un> address = UnixSocketAddress::make(socketPath());
    ASSERT_TRUE(address);
    FileDescriptor busy(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(::bind(busy.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
    // A backlog of 1, and accept is never called, so pending connections pile up.
    ASSERT_EQ(::listen(busy.get(), 1), 0);
    std::vector<FileDescriptor> waiting;
    // Connects until the backlog is full, when a non-blocking connect fails with EAGAIN.
    for (;;) {
        FileDescriptor client(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
            ASSERT_EQ(errno, EAGAIN);
            break;
        }
        waiting.push_back(std::move(client));
    }

    std::future<bool> asked = std::async(std::launch::async, [&] { return InstanceSocket::askToShow(support(), 200ms); });
    // The 30s bound lets a launch that never gives up fail the test instead of hanging it.
    const bool gaveUp = asked.wait_for(30s) == std::future_status::ready;
    // Closing the listener frees a launch still waiting, so the test ends either way.
    busy.reset();
    ASSERT_TRUE(gaveUp) << "the launch waits for as long as the instance is busy";
    EXPECT_FALSE(asked.get());
}

TEST_F(InstanceSocketTest, OnlyTheRequestOfTheSameUserShowsTheMenu) {
    struct Case {
        const char* name;
        bool sameUser;
        std::string bytes;
    };
    // None of these may show the menu; the cases with the same user then check that a proper
    // request still gets through.
    const std::vector<Case> cases = {
        {"another user", false, "show\n"},
        {"another request", true, "quit\n"},
        {"part of the request", true, "sho"},
        {"more than the request", true, "show me\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new instance for each case; the previous one is destroyed at the end of its iteration.
        auto instance = listen(c.sameUser ? ::geteuid() : ::geteuid() + 1);
        shows = 0;
        sendUntilHungUp(c.bytes);
        EXPECT_EQ(shows, 0);
        if (c.sameUser) {
            // The instance still listens, and a proper request comes through.
            EXPECT_TRUE(InstanceSocket::askToShow(support(), 0ms));
            EXPECT_TRUE(testing::processEventsUntil([&] { return shows == 1; }));
        }
    }
}

}  // namespace
}  // namespace quendral
