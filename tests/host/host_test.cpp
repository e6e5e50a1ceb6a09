
/*
 * Runs the built host program as a child under a temporary home and checks it from both ends: the
 * test reads and writes frames on the host's standard streams as the browser would, while a
 * RecordingBridge plays the application's socket server. The cases cover relaying both ways and
 * ending when either side closes. They also cover starting with standard streams closed, the quit
 * marker, launching a fake application found beside the host or through the desktop entry, giving
 * up when none is found, and the server naming the browser. The fake application writes a report
 * of itself once it listens, and TearDown kills any that did, since a launched one outlives the
 * host.
 */
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "core/bridge/native_message_framer.h"
#include "core/model/bridge.h"
#include "core/support/atomic_file.h"
#include "tests/support/common/temporary_folder.h"
#include "tests/support/extension/host_process.h"
#include "tests/support/extension/recording_bridge.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::FrameChannel;
using testing::HostProcess;
using testing::RecordingBridge;
using testing::ScopedEnvironment;
using testing::TemporaryFolder;

// The real host between a stand-in browser (this process, its parent) and
// the application's real socket server, all under a temporary home.
class HostTest : public ::testing::Test {
protected:
    // Defaults to the built host; a host made by installHost runs from a folder where the fake
    // application may sit beside it.
    HostProcess::Options hostOptions(fs::path host = QUENDRAL_HOST_PROGRAM) {
        HostProcess::Options options;
        options.host = std::move(host);
        return options;
    }

    // A copy of the host in a folder of its own, with the fake application
    // beside it as `Quendral` when asked.
    fs::path installHost(const fs::path& folder, bool withApplication) {
        fs::create_directories(folder);
        fs::copy_file(QUENDRAL_HOST_PROGRAM, folder / "quendral-host");
        if (withApplication) fs::copy_file(QUENDRAL_FAKE_APPLICATION, folder / "Quendral");
        return folder / "quendral-host";
    }

    // What the launched application reported about itself, once it listens.
    nlohmann::json launchedApplication() {
        // The fake application writes this file into the support directory once it listens. It
        // holds its pid, arguments, parent, session, working directory, SIGPIPE state and open
        // descriptors.
        return nlohmann::json::parse(files::readFile(Bridge::supportDirectory(paths_) / "fake-application.json"));
    }

    void TearDown() override {
        std::error_code error;
        // The error_code overload keeps exists from throwing during teardown. A launched
        // application is detached, so only its reported pid reaches it.
        if (fs::exists(Bridge::supportDirectory(paths_) / "fake-application.json", error)) {
            ::kill(launchedApplication()["pid"].get<pid_t>(), SIGKILL);
        }
    }

    TemporaryFolder folder_;
    ScopedEnvironment home_{"HOME", (folder_ / "home").string()};
    ScopedEnvironment data_{"XDG_DATA_HOME", (folder_ / "data").string()};
    ScopedEnvironment config_{"XDG_CONFIG_HOME", (folder_ / "config").string()};
    ScopedEnvironment system_{"XDG_DATA_DIRS", (folder_ / "system").string()};
    // As the host, which inherits this environment, finds them.
    UserPaths paths_ = UserPaths::fromEnvironment();
    RecordingBridge bridge_;
};

TEST_F(HostTest, RelaysBytesUnchangedBothWays) {
    bridge_.start(Bridge::socketURL(paths_));
    // Looked at only when the application cannot be reached.
    files::writeAtomically(Bridge::quitMarkerURL(paths_), "");
    HostProcess host(hostOptions());
    FrameChannel& browser = host.channel();

    // A 5 MB message must pass whole. The next three frames go in one write and the last one byte
    // at a time, so the host must cope with frames split or joined across reads.
    std::string tree = R"({"type":"tree","tree":")" + std::string(5 * 1024 * 1024, 't') + "\"}";
    std::vector<std::string> sent{R"({"type":"hello","profile":"P1"})", tree, "{\"n\":1}", "{\"n\":2}",
                                  "{\"n\":3}", R"({"type":"changed","note":"in single bytes"})"};
    browser.writeFrame(sent[0]);
    browser.writeFrame(sent[1]);
    browser.writeFrames({sent[2], sent[3], sent[4]});
    browser.writeFrame(sent[5], /*bytewise=*/true);
    ASSERT_TRUE(bridge_.waitForEvents(sent.size()));
    std::string connection = bridge_.events().front().connection;
    EXPECT_EQ(bridge_.payloadsOf(connection), sent);

    // The largest frame the browser may receive, then a small one, must both arrive intact and in
    // order, with the connection kept.
    std::string largest(NativeMessageFramer::maxToChrome, 'a');
    bridge_.server().send(NativeMessageFramer::frame(largest), connection);
    bridge_.server().send(NativeMessageFramer::frame(R"({"type":"ping","id":"X"})"), connection);
    EXPECT_EQ(browser.readFrame(), largest);
    EXPECT_EQ(browser.readFrame(), R"({"type":"ping","id":"X"})");
    EXPECT_EQ(bridge_.disconnectsOf(connection), 0u);
}

TEST_F(HostTest, EndsWithZeroWhenEitherSideCloses) {
    // There are three ways to end: the browser closes its input, the browser sends a length one
    // past maxFromChrome, or the server stops. Each time the host must exit 0 and the browser's
    // read end must close.
    enum class Closer { browser, applicationAfterOversizeHeader, applicationStopping };
    for (Closer closer : {Closer::browser, Closer::applicationAfterOversizeHeader, Closer::applicationStopping}) {
        SCOPED_TRACE(static_cast<int>(closer));
        RecordingBridge bridge;
        bridge.start(Bridge::socketURL(paths_));
        HostProcess host(hostOptions());
        host.channel().writeFrame(R"({"type":"hello"})");
        ASSERT_TRUE(bridge.waitForEvents(1));
        std::string connection = bridge.events().front().connection;

        if (closer == Closer::browser) host.closeInput();
        if (closer == Closer::applicationAfterOversizeHeader) {
            std::uint32_t length = NativeMessageFramer::maxFromChrome + 1;
            // Only the four-byte length is written, with no body, so the size alone must end
            // things.
            host.channel().writeBytes({reinterpret_cast<const char*>(&length), sizeof length});
        }
        if (closer == Closer::applicationStopping) bridge.server().stop();

        EXPECT_EQ(host.waitForExit(), 0);
        EXPECT_TRUE(host.channel().waitForEnd());
        // When the server was not stopped, the bridge must record the hello and exactly one
        // disconnect.
        if (closer != Closer::applicationStopping) {
            ASSERT_TRUE(bridge.waitForEvents(2));
            EXPECT_EQ(bridge.disconnectsOf(connection), 1u);
            EXPECT_EQ(bridge.payloadsOf(connection).size(), 1u);
        }
    }
}

// A closed descriptor 0, 1 or 2 is the lowest free number, so the next one the host opens, such as
// its socket, would take it. The host would then read from or write to the application as if it
// were the browser. The test expects each closed one to point to /dev/null instead.
TEST_F(HostTest, StartedWithStandardStreamsClosedNeverRelaysTheApplicationToItself) {
    struct Case {
        const char* name;
        std::vector<int> closed;
    };
    std::vector<Case> cases{{"input", {0}},       {"output", {1}},         {"error", {2}},
                            {"input and output", {0, 1}}, {"all three", {0, 1, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingBridge bridge;
        bridge.start(Bridge::socketURL(paths_));
        HostProcess::Options options = hostOptions();
        options.closedStreams = c.closed;
        HostProcess host(options);
        // With input closed, no hello can be sent and the host reads end-of-file at once, so only
        // a disconnect is expected.
        bool inputOpen = std::find(c.closed.begin(), c.closed.end(), 0) == c.closed.end();
        std::vector<std::string> expected;
        if (inputOpen) {
            host.channel().writeFrame(R"({"type":"hello"})");
            ASSERT_TRUE(bridge.waitForEvents(1));
            expected.push_back(R"({"type":"hello"})");
            for (int stream : c.closed) {
                EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(host.pid()) + "/fd/" + std::to_string(stream)),
                          "/dev/null");
            }
            // The ping must go out on descriptor 1. If that descriptor were the socket, the ping
            // would come back as a payload, and the expected list holds only hello.
            bridge.server().send(NativeMessageFramer::frame(R"({"type":"ping","id":"X"})"),
                                 bridge.events().front().connection);
            host.closeInput();
        }
        // Input on /dev/null ends at once, and with it the host.
        EXPECT_EQ(host.waitForExit(), 0);
        // Waits until the last event is a disconnect, which follows any relayed payload.
        ASSERT_TRUE(bridge.runUntil([&] { return !bridge.events().empty() && !bridge.events().back().payload; }));
        std::string connection = bridge.events().back().connection;
        EXPECT_EQ(bridge.payloadsOf(connection), expected);
        EXPECT_EQ(bridge.disconnectsOf(connection), 1u);
    }
}

TEST_F(HostTest, WithTheQuitMarkerFailsAtOnceWithoutLaunching) {
    fs::path host = installHost(folder_ / "bin", /*withApplication=*/true);
    files::writeAtomically(Bridge::quitMarkerURL(paths_), "");
    HostProcess process(hostOptions(host));
    EXPECT_EQ(process.waitForExit(), 1);
    EXPECT_EQ(process.errorOutput(), "quendral-host: Quendral.app is not reachable\n");
    std::string expected = NativeMessageFramer::frame(R"({"type":"error","message":"Quendral is not running"})");
    // The frame is a four-byte length plus a 52-byte message. readFrame returns only the message,
    // hence substr(4).
    ASSERT_EQ(expected.size(), 56u);
    EXPECT_EQ(process.channel().readFrame(), expected.substr(4));
    EXPECT_TRUE(process.channel().waitForEnd());
    // With no report file, nothing was launched, even though the application sits beside the host.
    EXPECT_FALSE(fs::exists(Bridge::supportDirectory(paths_) / "fake-application.json"));
}

TEST_F(HostTest, LaunchesTheApplicationDetachedAndRelaysToIt) {
    struct Case {
        const char* name;
        bool besideHost;  // else through the desktop entry
        bool throughSymbolicLink;
    };
    // The host must find the application beside itself, beside the file its symbolic link resolves
    // to, or through Exec in the desktop entry under XDG_DATA_HOME.
    for (Case testCase : {Case{"beside the host", true, false}, Case{"beside the link's target", true, true},
                          Case{"named by the desktop entry", false, false}}) {
        SCOPED_TRACE(testCase.name);
        TemporaryFolder place;
        fs::path host = installHost(place / "bin", testCase.besideHost);
        if (testCase.throughSymbolicLink) {
            fs::create_directories(place / "link");
            // Only the link sits in place/link, with no application there, so the host must follow
            // the link to find Quendral.
            fs::create_symlink(host, place / "link/quendral-host");
            host = place / "link/quendral-host";
        }
        fs::path entries = folder_ / "data/applications";
        // Cleared each round so an earlier case's entry cannot be found instead.
        fs::remove_all(entries);
        if (!testCase.besideHost) {
            fs::create_directories(entries);
            std::ofstream(entries / "app.quendral.mac.desktop")
                << "[Desktop Entry]\nType=Application\nExec=\"" << QUENDRAL_FAKE_APPLICATION << "\" %U\n";
        }

        HostProcess process(hostOptions(host));
        process.channel().writeFrame(R"({"type":"hello"})");
        EXPECT_EQ(process.channel().readFrame(), R"({"type":"hello"})");  // the fake application echoes

        nlohmann::json application = launchedApplication();
        auto pid = application["pid"].get<pid_t>();
        // The launch is checked as detached. The application gets only the launchedByHost
        // argument, has a parent and session other than the host's, and has default SIGPIPE
        // handling. Its working directory is /, its standard streams are on /dev/null, and it
        // inherits no pipes or sockets.
        EXPECT_EQ(application["arguments"], nlohmann::json::array({Bridge::launchedByHostArgument}));
        EXPECT_NE(application["parent"].get<pid_t>(), process.pid());
        EXPECT_NE(application["session"].get<pid_t>(), ::getsid(process.pid()));
        EXPECT_TRUE(application["sigpipeDefault"].get<bool>());
        EXPECT_EQ(application["workingDirectory"], "/");
        for (const auto& [fd, target] : application["descriptors"].items()) {
            SCOPED_TRACE(fd + " -> " + target.get<std::string>());
            if (std::stoi(fd) <= 2) {
                EXPECT_EQ(target, "/dev/null");
            } else {
                EXPECT_FALSE(target.get<std::string>().starts_with("pipe:"));
                EXPECT_FALSE(target.get<std::string>().starts_with("socket:"));
            }
        }

        // The browser sees its port end with the host, though the application runs on.
        process.closeInput();
        EXPECT_EQ(process.waitForExit(), 0);
        EXPECT_TRUE(process.channel().waitForEnd());
        // Signal 0 only tests that the process exists, so the application has outlived the host.
        EXPECT_EQ(::kill(pid, 0), 0);
        ::kill(pid, SIGKILL);
        // Removed so TearDown does not kill this pid again and the next case reads a report of its
        // own.
        fs::remove(Bridge::supportDirectory(paths_) / "fake-application.json");
        // The killed application may listen a moment longer: the next host
        // must not reach it there.
        fs::remove(Bridge::socketURL(paths_));
    }
}

// Waits the host's whole five seconds of attempts.
TEST_F(HostTest, WithNoApplicationAnywhereFailsAfterItsAttempts) {
    // No application beside the host and no desktop entry, so every attempt fails. Thirty seconds
    // leaves room over the host's five.
    fs::path host = installHost(folder_ / "bin", /*withApplication=*/false);
    HostProcess process(hostOptions(host));
    EXPECT_EQ(process.waitForExit(std::chrono::seconds(30)), 1);
    EXPECT_EQ(process.errorOutput(), "quendral-host: Quendral.app is not reachable\n");
    EXPECT_EQ(process.channel().readFrame(), R"({"type":"error","message":"Quendral is not running"})");
}

TEST_F(HostTest, TheServerNamesTheBrowserThatStartedTheHost) {
    fs::path standIn = fs::canonical(QUENDRAL_FAKE_EXTENSION);
    const Browser* chromium = Browser::withID("chromium");
    for (bool mapped : {true, false}) {
        SCOPED_TRACE(mapped ? "mapped" : "unmapped");
        ChromeBridgeServer::Options options;
        if (mapped) {
            options.browserForExecutable = [&](const fs::path& executable) {
                return executable == standIn ? chromium : nullptr;
            };
        }
        RecordingBridge bridge(std::move(options));
        bridge.start(Bridge::socketURL(paths_));
        // The stand-in browser is a program of its own here: the host's parent.
        HostProcess browser({.host = standIn, .arguments = {"--host", QUENDRAL_HOST_PROGRAM}, .environment = {}});
        ASSERT_TRUE(bridge.waitForEvents(1));
        EXPECT_EQ(bridge.events().front().browser, mapped ? chromium : nullptr);
        EXPECT_EQ(bridge.events().front().payload, R"({"type":"hello","profile":"P1","version":"1.0.0"})");
        bridge.server().stop();
        EXPECT_EQ(browser.waitForExit(), 0);
    }
}

}  // namespace
}  // namespace quendral
