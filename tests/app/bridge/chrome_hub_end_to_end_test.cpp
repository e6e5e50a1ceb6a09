// The hub on the real socket server, with extension stand-ins that reach it
// through the real host program, all on the real clocks and threads.

#include <gtest/gtest.h>

#include <future>

#include <QThreadPool>

#include "app/bridge/chrome_hub.h"
#include "app/bridge/extension_profile_client.h"
#include "app/bridge/socket_hub_server.h"
#include "core/model/bridge.h"
#include "core/support/uuid.h"
#include "platform/main_thread_executor.h"
#include "platform/system_clock.h"
#include "platform/worker_pool_executor.h"
#include "tests/support/browser_profile_files.h"
#include "tests/support/common/temporary_folder.h"
#include "tests/support/extension/extension_stand_in.h"
#include "tests/support/platform/qt_application.h"
#include "tests/support/platform/recording_log.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;
using testing::ExtensionStandIn;
using testing::FakeExtension;
using testing::processEventsUntil;
using Kind = ChromeRequestError::Kind;

// The real server, with the order of what the hub sends kept for the test.
class RecordingHubServer final : public HubServer {
public:
    // Owns the real server and forwards each call to it unchanged.
    explicit RecordingHubServer(std::unique_ptr<HubServer> server) : server_(std::move(server)) {}

    void start(const std::filesystem::path& socket, MessageHandler onMessage,
               DisconnectHandler onDisconnect) override {
        server_->start(socket, std::move(onMessage), std::move(onDisconnect));
    }
    void sendMessage(const json::Ordered& message, const std::string& connection) override {
        server_->sendMessage(message, connection);
        // The type is recorded only after the send returns, so a send that throws leaves no entry;
        // a message without a type is recorded as "".
        sent.emplace_back(connection, message.value("type", ""));
    }
    void stop() override { server_->stop(); }

    // Entries are in the order the hub sent them, which the renewal test relies on.
    std::vector<std::pair<std::string, std::string>> sent;  // connection, type

private:
    std::unique_ptr<HubServer> server_;
};

// A request the extension does not know, to draw an error reply.
struct UnknownRequest {
    std::string id;
    // The id lets the extension's error reply be matched to this request.
    json::Ordered toJson() const { return {{"type", "reorganise"}, {"id", id}}; }
};

// Takes the node by value and returns the copy with its date set.
BookmarkNode dated(BookmarkNode node, double dateAdded) {
    node.dateAdded = dateAdded;
    return node;
}

// Three roots holding two bookmarks and no other folders, with ids 1 to 5; the two dates differ by
// one.
ChromeBookmarks profileTree() {
    return {{{BookmarkNode::folder("1", "Bookmarks bar",
                                   {dated(BookmarkNode::bookmark("4", "News", "https://news.example/"), 1.7e12)}),
              "bookmarks-bar", false},
             {BookmarkNode::folder("2", "Other bookmarks",
                                   {dated(BookmarkNode::bookmark("5", "Docs", "https://docs.example/"), 1.7e12 + 1)}),
              "other", false},
             {BookmarkNode::folder("3", "Mobile bookmarks", {}), "mobile", false}}};
}

testing::HostProcess::Options hostProgram() {
    testing::HostProcess::Options options;
    // QUENDRAL_HOST_PROGRAM is the host executable's path, set by the build.
    options.host = QUENDRAL_HOST_PROGRAM;
    return options;
}

FakeExtension::Settings profile(const std::string& id, std::optional<std::string> renewedTo = std::nullopt) {
    FakeExtension::Settings settings;
    settings.profile = id;
    settings.renewedProfile = std::move(renewedTo);
    return settings;
}

ExtensionStandIn::Switches neverReplying() {
    ExtensionStandIn::Switches switches;
    switches.neverReply = true;
    return switches;
}

ExtensionStandIn::Switches closingDuringApply() {
    ExtensionStandIn::Switches switches;
    switches.closeDuringApply = true;
    return switches;
}

class ChromeHubEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ChromeBridgeServer::Options options;
        // The stand-in browser is this test program: the host's parent.
        options.browserForExecutable = [self = std::filesystem::read_symlink("/proc/self/exe")](
                                           const std::filesystem::path& executable) -> const Browser* {
            return executable == self ? Browser::withID("chromium") : nullptr;
        };
        auto server = std::make_unique<RecordingHubServer>(std::make_unique<SocketHubServer>(main, options));
        // The raw pointer is taken before ownership moves into the hub, and it stays valid as long
        // as the hub lives.
        recording = server.get();
        hub = std::make_unique<ChromeHub>(ChromeHub::Services{.server = std::move(server),
                                                              .main = main,
                                                              .background = pool,
                                                              .clock = clock,
                                                              .defaults = defaults,
                                                              .log = log,
                                                              .socket = Bridge::socketURL(paths),
                                                              .paths = paths});
        // An error here means the hub could not start its bridge, so the tests would have nothing
        // to connect to.
        ASSERT_EQ(hub->bridgeError(), std::nullopt);
    }

    void TearDown() override {
        // The hub is destroyed before waiting on the pool, so no new naming reads start
        // afterwards.
        hub.reset();
        // Naming reads the browsers' files on the pool and then posts to `main`,
        // which dies with this fixture: let such reads finish first.
        QThreadPool::globalInstance()->waitForDone();
    }

    std::unique_ptr<ExtensionStandIn> standIn(FakeExtension::Settings settings,
                                              ExtensionStandIn::Switches switches = {}) {
        auto extension = std::make_unique<ExtensionStandIn>(host, FakeExtension(std::move(settings), profileTree()),
                                                            switches);
        extension->start();
        return extension;
    }

    // Waits (running the main thread) until the profile said hello; its connection.
    std::string connectionOf(const std::string& profile) {
        // The profile id is added to the failure message; an empty connection is returned, so the
        // test can go on and fail at its own checks.
        EXPECT_TRUE(processEventsUntil([&] { return hub->profile(profile) != nullptr; })) << profile;
        return hub->profile(profile) ? hub->profile(profile)->connection : std::string();
    }

    // Runs `work` on a worker thread while this thread runs the main thread.
    template <typename Work>
    auto onWorker(Work work) {
        // The work runs on its own thread, while processEventsUntil keeps the main thread's events
        // running until the result is ready, so get() then returns without blocking.
        auto future = std::async(std::launch::async, std::move(work));
        EXPECT_TRUE(processEventsUntil([&] { return future.wait_for(0s) == std::future_status::ready; }));
        return future.get();
    }

    // The error a request made on a worker thread ended with, if any.
    template <typename Work>
    std::optional<ChromeRequestError> failureOnWorker(Work work) {
        // Only ChromeRequestError is caught; any other exception passes through future.get() to
        // the test.
        return onWorker([work]() mutable -> std::optional<ChromeRequestError> {
            try {
                work();
            } catch (const ChromeRequestError& error) {
                return error;
            }
            return std::nullopt;
        });
    }

    testing::QtApplicationReady qt;
    testing::TemporaryHome home;
    // As the hosts, which inherit this environment, find them.
    UserPaths paths = UserPaths::fromEnvironment();
    testing::HostProcess::Options host = hostProgram();
    MainThreadExecutor main;
    WorkerPoolExecutor pool;
    SystemClock clock;
    UserDefaults defaults{home.path() / "defaults.json"};
    testing::RecordingLog log;
    // Non-owning; points into the server that the hub owns.
    RecordingHubServer* recording = nullptr;
    std::unique_ptr<ChromeHub> hub;
};

TEST_F(ChromeHubEndToEndTest, HelloPingAndPongGiveAProfileWithItsReportBrowserAndName) {
    std::filesystem::path chromium = home.path() / ".config/chromium";
    testing::writeProfileFiles(chromium, "Default", "Work", profileTree());
    ChromeBookmarks other = profileTree();
    // Changes one bookmark id so that the second profile's tree differs from the one the extension
    // reports, which leaves only Default and its name Work as a match.
    other.roots[0].folder.children[0].id = "40";
    testing::writeProfileFiles(chromium, "Profile 1", "Home", other);

    auto extension = standIn(profile("P1"));
    // The profile appears before its name, which is filled in later, so the wait is on the name.
    ASSERT_TRUE(processEventsUntil([&] { return hub->profile("P1") && hub->profile("P1")->name; }));

    const ChromeHub::Profile& profile = *hub->profile("P1");
    EXPECT_EQ(profile.name, "Work");
    EXPECT_EQ(profile.version, "1.0.0");
    EXPECT_EQ(profile.browser, Browser::withID("chromium"));
    ASSERT_TRUE(profile.report);
    // Both bookmarks are counted, and the roots count neither as folders nor as bookmarks.
    EXPECT_EQ(profile.report->bookmarks, 2);
    EXPECT_EQ(profile.report->folders, 0);
    EXPECT_EQ(profile.report->roots.size(), 3u);
    EXPECT_FALSE(profile.report->syncedByAccount());
    EXPECT_EQ(hub->knownNames(), (std::map<std::string, std::string>{{"P1", "Work"}}));
    // The browser found for the profile is also stored in the user defaults.
    EXPECT_EQ(defaults.stringMap("profileBrowsers"), (std::map<std::string, std::string>{{"P1", "chromium"}}));
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines[0].message, "Profile P1 connected in Chromium, extension 1.0.0");
}

TEST_F(ChromeHubEndToEndTest, TheFourClientOperationsSucceedFromAWorker) {
    auto extension = standIn(profile("P1"));
    ExtensionProfileClient client(*hub, connectionOf("P1"));

    struct Seen {
        ChromeBookmarks before;
        std::map<std::string, std::optional<std::string>> canonical;
        ApplyResult first;
        ApplyResult second;
        std::optional<ApplyResult> stored;
        std::optional<ApplyResult> unknown;
        ChromeBookmarks after;
    };
    // The client is copied into the worker lambda, which is mutable so that the copy's non-const
    // calls compile.
    Seen seen = onWorker([client]() mutable {
        Seen result;
        result.before = client.getTree();
        // The same URL given twice yields one key, and a string that is not a URL maps to nullopt.
        result.canonical = client.canonicalize({"HTTPS://News.Example", "not a url", "HTTPS://News.Example"});
        // Two batches of one run: the second creates inside a folder the first created.
        result.first = client.apply({ChromeOperation::create("f1", ChromeNodeRef::existing("1"), 0, "Reading"),
                                     ChromeOperation::create("b1", ChromeNodeRef::created("f1"), 0, "First",
                                                             "https://first.example/")},
                                    {}, "APPLY-1");
        result.second = client.apply({ChromeOperation::create("b2", ChromeNodeRef::created("f1"), 1, "Second",
                                                              "https://second.example/")},
                                     {{"f1", result.first.created.at("f1")}}, "APPLY-2");
        result.stored = client.getApplyResult("APPLY-2");
        // An apply id that was never sent gives no stored result.
        result.unknown = client.getApplyResult("NEVER-SENT");
        result.after = client.getTree();
        return result;
    });

    EXPECT_EQ(seen.before, profileTree());
    std::map<std::string, std::optional<std::string>> canonical = {{"HTTPS://News.Example", "https://news.example/"},
                                                                   {"not a url", std::nullopt}};
    EXPECT_EQ(seen.canonical, canonical);
    EXPECT_EQ(seen.first.completed, 2);
    EXPECT_EQ(seen.first.failure, std::nullopt);
    EXPECT_EQ(seen.second.completed, 1);
    EXPECT_EQ(seen.second.failure, std::nullopt);
    EXPECT_EQ(seen.stored, seen.second);
    EXPECT_EQ(seen.unknown, std::nullopt);

    // The new folder is placed at index 0 of the first root, the bookmarks bar.
    const BookmarkNode& reading = seen.after.roots[0].folder.children.at(0);
    EXPECT_EQ(reading.id, seen.first.created.at("f1"));
    ASSERT_EQ(reading.children.size(), 2u);
    EXPECT_EQ(reading.children[0].id, seen.first.created.at("b1"));
    EXPECT_EQ(reading.children[1].id, seen.second.created.at("b2"));
}

TEST_F(ChromeHubEndToEndTest, AnErrorReplyAWrongKindAndAnOversizeRequestEachGiveTheirError) {
    auto extension = standIn(profile("P1"));
    std::string connection = connectionOf("P1");
    ExtensionProfileClient client(*hub, connection);

    auto unknown = failureOnWorker([client]() mutable {
        auto reply = client.send(UnknownRequest{makeUUID()}, 60s);
        // Throws when the reply is an error reply or of a kind other than a tree.
        ExtensionMessage::expect(reply, ExtensionMessage::Kind::tree);
    });
    EXPECT_EQ(unknown, ChromeRequestError::extensionFailed("Unknown request: reorganise"));

    // A ping's id makes its pong the reply, which is not the tree asked for.
    auto wrongKind = failureOnWorker([client]() mutable {
        auto reply = client.send(AppToExtension::Ping{makeUUID()}, 60s);
        ExtensionMessage::expect(reply, ExtensionMessage::Kind::tree);
    });
    EXPECT_EQ(wrongKind, ChromeRequestError(Kind::unexpectedReply));

    // Three updates, each with a 400000-character title, total 1,200,000 characters of titles
    // alone.
    std::vector<ChromeOperation> huge(3, ChromeOperation::update("4", std::string(400000, 'x'), std::nullopt));
    auto tooLarge = failureOnWorker([client, huge]() mutable { client.apply(huge, {}, "APPLY-BIG"); });
    EXPECT_EQ(tooLarge, ChromeRequestError(Kind::messageTooLarge));
    auto received = extension->withExtension([](FakeExtension& fake) { return fake.received(); });
    // The oversize request fails before it is sent: the extension never got an apply, and its port
    // is still open.
    EXPECT_EQ(std::count(received.begin(), received.end(), "apply"), 0);
    EXPECT_FALSE(extension->portBroken());
}

TEST_F(ChromeHubEndToEndTest, NoReplyWithinAShortTimeOutGivesATimeOut) {
    auto extension = standIn(profile("P1"), neverReplying());
    ExtensionProfileClient::Timeouts timeouts{.tree = 50ms, .canonical = 50ms, .apply = 50ms, .applyResult = 50ms};
    ExtensionProfileClient client(*hub, connectionOf("P1"), timeouts);
    EXPECT_EQ(failureOnWorker([client]() mutable { client.getTree(); }), ChromeRequestError(Kind::timeout));
    EXPECT_EQ(failureOnWorker([client]() mutable { client.getApplyResult("APPLY-1"); }),
              ChromeRequestError(Kind::timeout));
}

TEST_F(ChromeHubEndToEndTest, APortClosedDuringAnApplyGivesDisconnected) {
    auto extension = standIn(profile("P1"), closingDuringApply());
    ExtensionProfileClient client(*hub, connectionOf("P1"));
    auto closed = failureOnWorker([client]() mutable {
        client.apply({ChromeOperation::create("b1", ChromeNodeRef::existing("1"), 0, "First")}, {}, "APPLY-1");
    });
    EXPECT_EQ(closed, ChromeRequestError(Kind::disconnected));
    // The host exits with status 0 once the port is closed.
    EXPECT_EQ(extension->host().waitForExit(), 0);
    // The profile goes away when its connection closes.
    EXPECT_TRUE(processEventsUntil([&] { return hub->profile("P1") == nullptr; }));
}

TEST_F(ChromeHubEndToEndTest, ShuttingTheHubDownReleasesAWaitingWorker) {
    auto extension = standIn(profile("P1"), neverReplying());
    ExtensionProfileClient client(*hub, connectionOf("P1"));
    // A plain async thread is used instead of onWorker, because this thread must call shutdown
    // while the worker is still waiting.
    auto waiting = std::async(std::launch::async, [client]() mutable {
        try {
            client.getTree();
        } catch (const ChromeRequestError& error) {
            return std::optional<Kind>(error.kind);
        }
        return std::optional<Kind>();
    });
    // Waits until the extension has the request, so that shutdown meets a worker already waiting
    // for a reply.
    ASSERT_TRUE(processEventsUntil([&] {
        auto received = extension->withExtension([](FakeExtension& fake) { return fake.received(); });
        return std::count(received.begin(), received.end(), "getTree") == 1;
    }));
    hub->shutdown();
    ASSERT_TRUE(processEventsUntil([&] { return waiting.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(waiting.get(), Kind::disconnected);
}

TEST_F(ChromeHubEndToEndTest, TwoExtensionsWithOneIdBothRenewTheOlderFirst) {
    std::vector<std::string> duplicates;
    hub->onDuplicateProfile = [&](const std::string& id) { duplicates.push_back(id); };
    auto older = standIn(profile("P1", "P1-a"));
    // Waiting for the older profile's hello before starting the newer one fixes which extension is
    // older.
    std::string olderConnection = connectionOf("P1");
    auto newer = standIn(profile("P1", "P1-b"));

    ASSERT_TRUE(processEventsUntil([&] { return hub->profile("P1-a") && hub->profile("P1-b"); }));
    // Both extensions renew, so no profile is left under the shared id.
    EXPECT_EQ(hub->profile("P1"), nullptr);
    EXPECT_EQ(hub->profile("P1-a")->renewedFrom, "P1");
    EXPECT_EQ(hub->profile("P1-b")->renewedFrom, "P1");
    EXPECT_EQ(hub->profile("P1-a")->connection, olderConnection);
    // The duplicate id is reported once, not once per extension.
    EXPECT_EQ(duplicates, std::vector<std::string>{"P1"});

    std::vector<std::string> renewedConnections;
    // Collects the renewProfile sends in the order they were made, so the check below shows the
    // older connection was renewed first.
    for (const auto& [connection, type] : recording->sent) {
        if (type == "renewProfile") renewedConnections.push_back(connection);
    }
    EXPECT_EQ(renewedConnections, (std::vector<std::string>{olderConnection, hub->profile("P1-b")->connection}));
}

}  // namespace
}  // namespace quendral
