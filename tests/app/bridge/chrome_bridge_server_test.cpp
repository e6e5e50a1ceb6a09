/*
 * Exercises the Unix-socket bridge server through a RecordingBridge, which starts it on a
 * temporary socket path and records each delivered message and each disconnect as an event tagged
 * with its connection id. Tests act as peers through Client, which writes and reads
 * length-prefixed frames over a FrameChannel, then wait on the recorded events. fence() proves
 * that everything sent earlier has been handed on before a test counts events. DescriptorsTaken
 * fills the descriptor table so that accepting fails. Forked children act as peers whose parent's
 * executable names the browser, and the last tests read a process's parent from a stat file,
 * including one in a fake proc folder.
 */
#include "app/bridge/chrome_bridge_server.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/bridge/peer_process.h"
#include "core/bridge/native_message_framer.h"
#include "core/bridge/unix_socket_address.h"
#include "core/support/atomic_file.h"
#include "core/support/file_names.h"
#include "tests/support/extension/recording_bridge.h"
#include "tests/support/common/temporary_folder.h"
#include "tests/support/extension/frame_channel.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::FrameChannel;
using testing::RecordingBridge;
using testing::TemporaryFolder;

// A process of ours connected to the server, speaking frames.
class Client {
public:
    // The socket already exists from the member initializer, so a test can create it first and
    // connect later, after the free descriptor numbers have been used up.
    Client() = default;  // its socket made, not yet connected
    explicit Client(const fs::path& socket) { connect(socket); }
    void connect(const fs::path& socket) {
        // The address is dereferenced without a check, so only paths that fit the address limit
        // may be passed here.
        sockaddr_un address = *UnixSocketAddress::make(socket);
        EXPECT_EQ(::connect(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    FrameChannel& channel() { return channel_; }
    void close() { socket_.reset(); }

private:
    // socket_ is declared before channel_ so that it is initialized first; the channel then reads
    // and writes on that same descriptor.
    FileDescriptor socket_{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    FrameChannel channel_{socket_.get(), socket_.get()};
};

class ChromeBridgeServerTest : public ::testing::Test {
protected:
    // The new bridge is built before the old one is released, so tests that start again on the
    // same socket call server().stop() first.
    void start(ChromeBridgeServer::Options options = {}) {
        bridge_ = std::make_unique<RecordingBridge>(std::move(options));
        bridge_->start(socket_);
    }
    ChromeBridgeServer& server() { return bridge_->server(); }
    const std::vector<RecordingBridge::Event>& events() const { return bridge_->events(); }
    bool waitForEvents(std::size_t count) { return bridge_->waitForEvents(count); }

    // A round trip on a fresh connection: everything the server did before
    // this message reached it has been handed on by then.
    void fence() {
        Client client(socket_);
        // Only events added after this count are searched, so a fence payload from an earlier call
        // cannot satisfy this one.
        std::size_t before = events().size();
        client.channel().writeFrame(R"({"type":"fence"})");
        ASSERT_TRUE(bridge_->runUntil([&] {
            return std::any_of(events().begin() + static_cast<std::ptrdiff_t>(before), events().end(),
                               [](const auto& event) { return event.payload == R"({"type":"fence"})"; });
        }));
    }

    TemporaryFolder folder_;
    fs::path socket_ = folder_ / "support/bridge.sock";
    std::unique_ptr<RecordingBridge> bridge_;
};

// The count includes the descriptor the directory iterator itself holds open, but every count is
// taken the same way, so comparisons cancel it out.
std::size_t openDescriptors() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Takes every descriptor number this process may still open, under a lowered
// limit, until destroyed: accepting then fails as when the process ran out.
class DescriptorsTaken {
public:
    DescriptorsTaken() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        int highest = 0;
        // Finds the highest descriptor number now open, so that the lowered limit still covers
        // every descriptor in use.
        for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
            highest = std::max(highest, std::stoi(entry.path().filename().string()));
        }
        rlimit lowered = saved_;
        // The limit is set to the highest open number plus 16, and never above the current soft
        // limit, so the loop below takes only a handful of descriptors; for example, with
        // descriptor 9 as the highest, the limit becomes 25.
        lowered.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, static_cast<rlim_t>(highest) + 16);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        // Duplicates stderr until dup fails, which leaves every number below the limit in use.
        for (int fd = ::dup(STDERR_FILENO); fd >= 0; fd = ::dup(STDERR_FILENO)) taken_.push_back(fd);
        // The failure must come from a full table and not from some other error, or accepting
        // would not fail in the intended way.
        EXPECT_EQ(errno, EMFILE);
    }
    ~DescriptorsTaken() {
        // The taken descriptors are closed before the old limit is restored, and only then can the
        // server accept again.
        for (int fd : taken_) ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }
    // Copying is deleted so that exactly one destructor closes the taken descriptors and restores
    // the limit.
    DescriptorsTaken(const DescriptorsTaken&) = delete;
    DescriptorsTaken& operator=(const DescriptorsTaken&) = delete;

private:
    rlimit saved_{};
    std::vector<int> taken_;
};

TEST_F(ChromeBridgeServerTest, SocketPathUpToTheAddressLimitStartsAndALongerOneFailsClosed) {
    // folder "/" padding "/bridge.sock"
    std::size_t base = folder_.path().string().size() + std::string("//bridge.sock").size();
    ASSERT_LT(base + 1, UnixSocketAddress::maxPathBytes);
    // Builds a path of exactly `length` bytes by filling the padding folder with 'd'; for example,
    // a folder of 20 bytes gives a base of 33, and a length of 107 then needs 74 of them.
    auto pathOfLength = [&](std::size_t length) {
        return folder_ / std::string(length - base, 'd') / "bridge.sock";
    };

    socket_ = pathOfLength(UnixSocketAddress::maxPathBytes);
    // Confirms that the limit is 107 bytes and that the built path really has that length.
    ASSERT_EQ(socket_.string().size(), 107u);
    EXPECT_NO_THROW(start());
    server().stop();

    socket_ = pathOfLength(UnixSocketAddress::maxPathBytes + 1);
    // The descriptors are counted before the failing start, so the check below shows the failed
    // start left nothing open and created no socket file.
    std::size_t descriptorsBefore = openDescriptors();
    try {
        start();
        FAIL() << "a 108-byte path started";
    } catch (const BridgeServerError& error) {
        EXPECT_EQ(error.kind, BridgeServerError::Kind::pathTooLong);
        EXPECT_EQ(error.code, ENAMETOOLONG);
    }
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
    EXPECT_FALSE(fs::exists(socket_));
}

TEST_F(ChromeBridgeServerTest, ListensOnAnOwnerOnlySocketInAnOwnerOnlyFolderReplacingAStaleFile) {
    // lstat examines the path itself, so a socket or a leftover regular file is seen as it is,
    // without following links.
    auto modeOf = [](const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0);
        return info.st_mode;
    };
    start();
    EXPECT_TRUE(S_ISSOCK(modeOf(socket_)));
    EXPECT_EQ(modeOf(socket_) & 0777, 0600u);
    EXPECT_EQ(modeOf(socket_.parent_path()) & 0777, 0700u);

    server().stop();
    // Puts a regular file where the socket was, standing for one left by an earlier run; start
    // must replace it with a fresh socket.
    fs::remove(socket_);
    std::ofstream(socket_) << "left by an earlier run";
    start();
    EXPECT_TRUE(S_ISSOCK(modeOf(socket_)));
    EXPECT_EQ(modeOf(socket_) & 0777, 0600u);
    Client client(socket_);
    client.channel().writeFrame("{}");
    // A frame that arrives shows the replacement socket is the one being listened on.
    EXPECT_TRUE(waitForEvents(1));
}

TEST_F(ChromeBridgeServerTest, RefusesAPeerOfAnotherUser) {
    ChromeBridgeServer::Options options;
    // Any uid other than the effective one makes the peer's credentials fail the check.
    options.allowedUser = ::geteuid() + 1;
    start(std::move(options));
    Client client(socket_);
    client.channel().writeFrame(R"({"type":"hello"})");
    EXPECT_TRUE(client.channel().waitForEnd());
    // Pending work is run before checking, so an empty list shows that nothing was delivered, not
    // even a disconnect.
    bridge_->runPending();
    EXPECT_TRUE(events().empty());
}

TEST_F(ChromeBridgeServerTest, APeerThatClosesAtOnceGivesOneDisconnectAndNoMessage) {
    start();
    Client(socket_).close();
    ASSERT_TRUE(waitForEvents(1));
    // The fence lets any second disconnect of the closed peer arrive before the counts are
    // checked.
    fence();
    // The closed peer's disconnect is the first event, since the fence's connection is opened only
    // after it.
    std::string closed = events().front().connection;
    EXPECT_EQ(bridge_->disconnectsOf(closed), 1u);
    EXPECT_TRUE(bridge_->payloadsOf(closed).empty());
}

TEST_F(ChromeBridgeServerTest, CutsFramesWhateverPiecesTheyArriveIn) {
    start();
    Client client(socket_);
    // Both frames go out in one write, so the server must split a single read into two frames.
    client.channel().writeFrames({R"({"n":1})", R"({"n":2})"});
    client.channel().writeFrame(R"({"n":3,"text":"in single bytes"})", /*bytewise=*/true);
    // An empty frame has a zero length header and must still arrive as an empty payload.
    client.channel().writeFrame("");
    ASSERT_TRUE(waitForEvents(4));
    EXPECT_EQ(bridge_->payloadsOf(events().front().connection),
              (std::vector<std::string>{R"({"n":1})", R"({"n":2})", R"({"n":3,"text":"in single bytes"})", ""}));
}

TEST_F(ChromeBridgeServerTest, AHeaderPastTheLimitClosesTheConnectionOnceAndDropsItsRead) {
    start();
    Client client(socket_);
    client.channel().writeFrame(R"({"n":1})");
    ASSERT_TRUE(waitForEvents(1));
    std::string id = events().front().connection;
    // A length one past the limit that Chrome may send.
    std::uint32_t tooLong = NativeMessageFramer::maxFromChrome + 1;
    std::string bytes = FrameChannel::frame(R"({"n":2})");
    // The header is added in the machine's byte order, right after a valid frame and in the same
    // write, so both reach the server in one read.
    bytes.append(reinterpret_cast<const char*>(&tooLong), sizeof tooLong);
    client.channel().writeBytes(bytes);
    EXPECT_TRUE(client.channel().waitForEnd());
    fence();
    // Only the first frame is kept: the {"n":2} frame that arrived in the same read as the bad
    // header is dropped along with it.
    EXPECT_EQ(bridge_->payloadsOf(id), std::vector<std::string>{R"({"n":1})"});
    EXPECT_EQ(bridge_->disconnectsOf(id), 1u);
}

TEST_F(ChromeBridgeServerTest, SendsFramedMessagesAndIgnoresClosedOrUnknownConnections) {
    start();
    Client client(socket_);
    client.channel().writeFrame(R"({"type":"hello"})");
    ASSERT_TRUE(waitForEvents(1));
    std::string id = events().front().connection;

    json::Ordered ping{{"type", "ping"}, {"id", "A/B"}};
    server().sendMessage(ping, id);
    // The slash in the id comes out escaped as \/ in the written JSON.
    EXPECT_EQ(client.channel().readFrame(), R"({"type":"ping","id":"A\/B"})");

    // A field of maxToChrome characters plus the JSON around it goes past the outgoing limit, so
    // the send throws instead of writing.
    EXPECT_THROW(server().sendMessage(json::Ordered{{"pad", std::string(NativeMessageFramer::maxToChrome, 'x')}}, id),
                 NativeMessageError);
    client.close();
    ASSERT_TRUE(waitForEvents(2));
    // Sending to a connection that has closed and to an id that was never issued must add no event
    // and must not throw.
    server().sendMessage(ping, id);
    server().sendMessage(ping, "no such connection");
    fence();
    EXPECT_EQ(events().size(), 3u);  // the hello, the disconnect, the fence
}

TEST_F(ChromeBridgeServerTest, APeerThatStopsReadingStallsNoOtherAndIsClosedPastItsQueue) {
    ChromeBridgeServer::Options options;
    // A queue limit of 4 MiB, which the first three large frames stay under and the next four push
    // past.
    options.maxQueuedBytes = 4 * 1024 * 1024;
    start(std::move(options));
    Client stalled(socket_);
    stalled.channel().writeFrame(R"({"who":"stalled"})");
    ASSERT_TRUE(waitForEvents(1));
    std::string stalledID = events().back().connection;
    Client other(socket_);
    other.channel().writeFrame(R"({"who":"other"})");
    ASSERT_TRUE(waitForEvents(2));
    std::string otherID = events().back().connection;

    // More than the socket buffers hold, less than the queue's limit.
    std::string large = NativeMessageFramer::frame(std::string(NativeMessageFramer::maxToChrome, 'x'));
    for (int i = 0; i < 3; ++i) server().send(large, stalledID);
    // The other peer is still served while the stalled peer's frames sit queued.
    server().send(NativeMessageFramer::frame(R"({"to":"other"})"), otherID);
    EXPECT_EQ(other.channel().readFrame(), R"({"to":"other"})");
    other.channel().writeFrame(R"({"again":true})");
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(bridge_->payloadsOf(otherID).back(), R"({"again":true})");
    EXPECT_EQ(bridge_->disconnectsOf(stalledID), 0u);

    // The queue goes past its limit, and the server closes the stalled peer, which gives the
    // fourth event.
    for (int i = 0; i < 4; ++i) server().send(large, stalledID);
    ASSERT_TRUE(waitForEvents(4));
    EXPECT_EQ(bridge_->disconnectsOf(stalledID), 1u);
}

TEST_F(ChromeBridgeServerTest, AcceptingResumesAfterItsPauseWhileAnotherConnectionKeepsTalking) {
    ChromeBridgeServer::Options options;
    // Accepting waits 50 ms after it fails before it is tried again.
    options.acceptPause = std::chrono::milliseconds(50);
    start(std::move(options));
    Client busy(socket_);
    busy.channel().writeFrame(R"({"n":0})");
    ASSERT_TRUE(waitForEvents(1));
    std::string busyID = events().front().connection;
    int sent = 0;
    // Sends the next numbered frame and runs the bridge until the busy connection's payload count
    // reaches sent + 1, because the first {"n":0} frame is counted too; for example, the first
    // call sends n:1 and waits for 2 payloads.
    auto talk = [&] {
        busy.channel().writeFrame("{\"n\":" + std::to_string(++sent) + "}");
        auto expected = static_cast<std::size_t>(sent) + 1;
        return bridge_->runUntil([&] { return bridge_->payloadsOf(busyID).size() == expected; });
    };

    // The socket is made here, before the descriptors are taken, so that connecting needs no new
    // descriptor.
    Client late;
    {
        DescriptorsTaken taken;
        // connect still succeeds while the server cannot accept, because the connection waits in
        // the listener's backlog.
        late.connect(socket_);
        late.channel().writeFrame(R"({"who":"late"})");
        // The listener was ready when this frame was read: accepting has failed.
        ASSERT_TRUE(talk());
    }
    // A descriptor is free again, yet no connection closed; the busy one
    // never lets the server's wait run out.
    auto arrived = [&] {
        return std::any_of(events().begin(), events().end(),
                           [](const auto& event) { return event.payload == R"({"who":"late"})"; });
    };
    // Keeps the busy peer talking for up to 10 seconds until the late frame arrives, so the late
    // peer can only be accepted once the pause ends.
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         !arrived() && std::chrono::steady_clock::now() < deadline;) {
        ASSERT_TRUE(talk());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(arrived());
    // The busy peer stays connected throughout.
    EXPECT_EQ(bridge_->disconnectsOf(busyID), 0u);
}

// The peer is a child of this test process, so the parent's executable is ours.
TEST_F(ChromeBridgeServerTest, NamesTheBrowserFromTheExecutableOfThePeersParent) {
    // A forked child runs the same executable, so its parent's executable is this test program.
    fs::path ownExecutable = fs::read_symlink("/proc/self/exe");
    const Browser* chromium = Browser::withID("chromium");
    ASSERT_NE(chromium, nullptr);
    struct Case {
        const char* name;
        // Maps an executable path to a browser; an empty function stands for a catalogue that has
        // no entry.
        ChromeBridgeServer::BrowserForExecutable match;
        const Browser* expected;
    };
    std::vector<Case> cases{
        {"mapped", [&](const fs::path& executable) { return executable == ownExecutable ? chromium : nullptr; },
         chromium},
        {"not in the catalogue", {}, nullptr},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ChromeBridgeServer::Options options;
        options.browserForExecutable = testCase.match;
        // Each case starts a fresh bridge on the same socket, so the server is stopped at the end
        // of each pass.
        start(std::move(options));
        // The address is built before the fork so that the child only makes raw system calls and
        // then exits.
        sockaddr_un address = *UnixSocketAddress::make(socket_);
        // Made before the fork: the child of a threaded process must not allocate.
        const std::string frame = FrameChannel::frame("{}");
        pid_t child = ::fork();
        if (child == 0) {
            int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            // Any failure exits with status 1, which the parent's check on the status catches.
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(1);
            if (::write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) ::_exit(1);
            char byte;
            ::read(fd, &byte, 1);  // until the server closes
            ::_exit(0);
        }
        ASSERT_TRUE(waitForEvents(1));
        EXPECT_EQ(events().front().browser, testCase.expected);
        server().stop();
        int status = 0;
        ::waitpid(child, &status, 0);
        // Status 0 means the child connected, wrote the whole frame, and saw the server close.
        EXPECT_EQ(status, 0);
    }
}

TEST(PeerProcessTest, ReadsTheParentPastACommandNameWithParenthesesAndSpaces) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_NAME, "a) b (c) d", 0, 0, 0);
        ::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char byte;
    // Waits until the child has renamed itself before its parent is read.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    // The parent of the forked child is this test process.
    EXPECT_EQ(PeerProcess::parentOf(child), ::getpid());
    EXPECT_EQ(files::executableOf(child), fs::read_symlink("/proc/self/exe"));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // Once the child has been reaped it has no stat file, and the result is nothing.
    EXPECT_EQ(PeerProcess::parentOf(child), std::nullopt);
}

TEST(PeerProcessTest, GivesNothingWhenTheStatusCannotBeReadAfterOpening) {
    // A peer that ends between the open and the read fails the read; a
    // folder in the file's place fails it the same way, every time.
    TemporaryFolder proc;
    // A folder named stat opens but fails to read, which stands for a peer that ends between the
    // open and the read.
    fs::create_directories(proc / "4242" / "stat");
    EXPECT_EQ(PeerProcess::parentOf(4242, proc.path()), std::nullopt);

    // The parent is the field after the state that follows the last ")": here the name is "a) S
    // (b", the state is S, and the parent is 17.
    files::writeAtomically(proc / "4243" / "stat", "4243 (a) S (b) S 17 17 0 0 -1\n");
    EXPECT_EQ(PeerProcess::parentOf(4243, proc.path()), 17);
}

}  // namespace
}  // namespace quendral
