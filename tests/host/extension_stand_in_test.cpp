// The extension stand-in speaking through the real host to the real socket
// server, read back with the application's own message reader.

#include "tests/support/extension/extension_stand_in.h"

#include <gtest/gtest.h>

#include "core/bridge/extension_message.h"
#include "core/model/bridge.h"
#include "tests/support/common/temporary_folder.h"
#include "tests/support/extension/recording_bridge.h"

namespace quendral {
namespace {

using testing::ExtensionStandIn;
using testing::FakeExtension;
using testing::HostProcess;
using testing::RecordingBridge;
using testing::ScopedEnvironment;
using testing::TemporaryFolder;
using Kind = ExtensionMessage::Kind;
using Switches = ExtensionStandIn::Switches;

HostProcess::Options realHost() {
    HostProcess::Options options;
    options.host = QUENDRAL_HOST_PROGRAM;
    return options;
}

class ExtensionStandInTest : public ::testing::Test {
protected:
    void SetUp() override { bridge_.start(Bridge::socketURL(paths_)); }

    ExtensionStandIn& startBrowser(FakeExtension::Settings settings = {}, Switches switches = {}) {
        browser_ = std::make_unique<ExtensionStandIn>(realHost(),
                                                      FakeExtension(std::move(settings)), switches);
        browser_->start();
        // The extension sends hello unprompted on start, so one event means the connection exists;
        // its id addresses every later send.
        EXPECT_TRUE(bridge_.waitForEvents(1));
        connection_ = bridge_.events().front().connection;
        return *browser_;
    }

    void tell(const std::string& request) { bridge_.server().send(NativeMessageFramer::frame(request), connection_); }

    // Sends a request and returns the next message the extension sends.
    ExtensionMessage ask(const std::string& request) {
        // The event count is taken before sending, so the reply read is the first event after this
        // request. With only hello recorded (size 1), the reply is events()[1].
        std::size_t before = bridge_.events().size();
        tell(request);
        EXPECT_TRUE(bridge_.waitForEvents(before + 1));
        return message(before);
    }

    ExtensionMessage message(std::size_t index) const {
        const std::optional<std::string>& payload = bridge_.events().at(index).payload;
        // An event without a payload is a disconnect. Reading falls back to an empty object so the
        // test reports the failure instead of throwing.
        EXPECT_TRUE(payload.has_value()) << "the connection closed";
        return ExtensionMessage::read(payload.value_or("{}"));
    }

    TemporaryFolder folder_;
    // Declared before paths_: members are built in declaration order, so fromEnvironment sees this
    // temporary HOME and XDG_DATA_HOME.
    ScopedEnvironment home_{"HOME", (folder_ / "home").string()};
    ScopedEnvironment data_{"XDG_DATA_HOME", (folder_ / "data").string()};
    // As the host, which inherits this environment, finds them.
    UserPaths paths_ = UserPaths::fromEnvironment();
    RecordingBridge bridge_;
    std::unique_ptr<ExtensionStandIn> browser_;
    std::string connection_;
};

// Runs one request of each kind in a single session, so later requests see the edits of earlier
// ones.
TEST_F(ExtensionStandInTest, AnswersEveryRequestAsTheExtensionDoes) {
    FakeExtension::Settings settings;
    // The fake extension refuses this URL both as a bookmark's URL and in canonicalize.
    settings.refusedURLs = {"https://refused.example/"};
    startBrowser(settings);
    ExtensionMessage hello = message(0);
    EXPECT_EQ(hello.type, Kind::hello);
    EXPECT_EQ(hello.profile, "P1");
    EXPECT_EQ(hello.version, "1.0.0");

    ExtensionMessage pong = ask(R"({"type":"ping","id":"A"})");
    EXPECT_EQ(pong.type, Kind::pong);
    EXPECT_EQ(pong.id, "A");
    // A fresh profile has no bookmarks and three roots.
    EXPECT_EQ(pong.bookmarks, 0);
    ASSERT_TRUE(pong.roots);
    EXPECT_EQ(pong.roots->size(), 3u);

    // The second create names its parent by ref r1 from the same batch. Created items get ids 4
    // and 5 in order. The URL comes back with its scheme and host lowercased and a trailing slash.
    ExtensionMessage first = ask(R"({"type":"apply","id":"apply-1","operations":[)"
                                 R"({"op":"create","ref":"r1","parentId":"1","index":0,"title":"Folder"},)"
                                 R"({"op":"create","ref":"r2","parentRef":"r1","index":0,"title":"Site",)"
                                 R"("url":"HTTPS:\/\/Example.COM"}],"refs":{}})");
    EXPECT_EQ(first.type, Kind::applied);
    ApplyResult created = first.applyResult();
    EXPECT_EQ(created.created, (std::map<std::string, std::string>{{"r1", "4"}, {"r2", "5"}}));
    EXPECT_EQ(created.completed, 2);
    EXPECT_EQ(created.written.at("5").url, "https://example.com/");

    // A later batch names a folder of the first through refs.
    ExtensionMessage second = ask(R"({"type":"apply","id":"apply-2","operations":[)"
                                  R"({"op":"create","ref":"r3","parentRef":"r1","index":1,"title":"Inner"},)"
                                  R"({"op":"create","ref":"r4","parentRef":"r3","index":0,"title":"Bad",)"
                                  R"("url":"https://refused.example/"}],"refs":{"r1":"4"}})");
    EXPECT_EQ(second.applyResult().created, (std::map<std::string, std::string>{{"r3", "6"}}));
    EXPECT_EQ(second.applyResult().completed, 1);
    EXPECT_EQ(second.failure, "Invalid URL.");

    // Results are kept per apply id, so apply-1 can be fetched again, equal to its first reply. An
    // unknown id answers found false.
    ExtensionMessage stored = ask(R"({"type":"getApplyResult","id":"B","apply":"apply-1"})");
    EXPECT_EQ(stored.type, Kind::applyResult);
    EXPECT_EQ(stored.found, true);
    EXPECT_EQ(stored.applyResult(), created);
    EXPECT_EQ(ask(R"({"type":"getApplyResult","id":"C","apply":"unknown"})").found, false);

    // The bar holds Folder, whose children are Site at index 0 and Inner at index 1.
    ExtensionMessage tree = ask(R"({"type":"getTree","id":"D"})");
    ASSERT_TRUE(tree.tree);
    const ChromeBookmarks::Root* bar = tree.tree->root(ChromeFolderType::bookmarksBar);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->folder.children.size(), 1u);
    ASSERT_EQ(bar->folder.children[0].children.size(), 2u);
    EXPECT_EQ(bar->folder.children[0].children[0].url, "https://example.com/");
    EXPECT_EQ(bar->folder.children[0].children[1].title, "Inner");

    // Each URL maps to its canonical form, and a refused one maps to nullopt. The keys are the
    // URLs as sent.
    ExtensionMessage canonical =
        ask(R"({"type":"canonicalize","id":"E","urls":["HTTP:\/\/A.example","https:\/\/refused.example\/"]})");
    EXPECT_EQ(canonical.urls, (std::map<std::string, std::optional<std::string>>{
                                  {"HTTP://A.example", "http://a.example/"}, {"https://refused.example/", std::nullopt}}));

    ExtensionMessage unknown = ask(R"({"type":"frobnicate","id":"F"})");
    EXPECT_EQ(unknown.type, Kind::error);
    EXPECT_EQ(unknown.id, "F");
    EXPECT_EQ(unknown.message, "Unknown request: frobnicate");

    // reload gets no reply, so it is sent with tell. renewProfile answers with a new hello whose
    // profile gains -r1, and renewedFrom names the old one.
    tell(R"({"type":"reload"})");
    ExtensionMessage renewed = ask(R"({"type":"renewProfile"})");
    EXPECT_EQ(renewed.type, Kind::hello);
    EXPECT_EQ(renewed.profile, "P1-r1");
    EXPECT_EQ(renewed.renewedFrom, "P1");
    // The extension saw every request in order, including reload and the unknown type.
    EXPECT_EQ(browser_->withExtension([](FakeExtension& extension) { return extension.received(); }),
              (std::vector<std::string>{"ping", "apply", "apply", "getApplyResult", "getApplyResult", "getTree",
                                        "canonicalize", "frobnicate", "reload", "renewProfile"}));
}

// With holdReplies set, the request reaches the extension but its reply waits. runPending handles
// whatever has already arrived, so a count of 1 (hello only) shows nothing got through until
// releaseReplies sends it.
TEST_F(ExtensionStandInTest, HoldsOrDropsRepliesAsItsSwitchesSay) {
    Switches holding;
    holding.holdReplies = true;
    ExtensionStandIn& browser = startBrowser({}, holding);
    tell(R"({"type":"ping","id":"late"})");
    ASSERT_TRUE(browser.waitForRequests(1));
    bridge_.runPending();
    EXPECT_EQ(bridge_.events().size(), 1u);
    browser.releaseReplies();
    ASSERT_TRUE(bridge_.waitForEvents(2));
    EXPECT_EQ(message(1).id, "late");
}

// With neverReply set, the bridge learns only of the port closing. The second event is a
// disconnect without a payload, and the host exits 0.
TEST_F(ExtensionStandInTest, NeverReplyingAnswersNothingTillThePortCloses) {
    Switches silent;
    silent.neverReply = true;
    ExtensionStandIn& browser = startBrowser({}, silent);
    tell(R"({"type":"ping","id":"lost"})");
    ASSERT_TRUE(browser.waitForRequests(1));
    browser.closePort();
    ASSERT_TRUE(bridge_.waitForEvents(2));
    EXPECT_FALSE(bridge_.events()[1].payload);
    EXPECT_EQ(browser.host().waitForExit(), 0);
}

// closeDuringApply closes the port in the middle of the apply. The bridge sees a disconnect
// instead of a reply, yet the extension still holds a result for X, so the edit was kept.
TEST_F(ExtensionStandInTest, ClosingDuringAnApplyKeepsTheEditAndSendsNoReply) {
    Switches crashing;
    crashing.closeDuringApply = true;
    ExtensionStandIn& browser = startBrowser({}, crashing);
    tell(R"({"type":"apply","id":"X","operations":[)"
         R"({"op":"create","ref":"r","parentId":"2","index":0,"title":"kept"}],"refs":{}})");
    ASSERT_TRUE(bridge_.waitForEvents(2));
    EXPECT_FALSE(bridge_.events()[1].payload);
    EXPECT_EQ(browser.host().waitForExit(), 0);
    EXPECT_TRUE(browser.withExtension([](FakeExtension& extension) { return extension.applyResult("X"); }));
}

TEST_F(ExtensionStandInTest, DeliversInSingleBytesOrJoinedWrites) {
    for (Switches::Delivery delivery : {Switches::Delivery::bytewise, Switches::Delivery::joined}) {
        SCOPED_TRACE(static_cast<int>(delivery));
        RecordingBridge bridge;
        bridge.start(Bridge::socketURL(paths_));
        Switches switches;
        switches.delivery = delivery;
        FakeExtension::Settings settings;
        settings.changedAfterApply = true;
        ExtensionStandIn browser(realHost(), FakeExtension(settings),
                                 switches);
        browser.start();
        ASSERT_TRUE(bridge.waitForEvents(1));
        bridge.server().send(NativeMessageFramer::frame(R"({"type":"apply","id":"Y","operations":[],"refs":{}})"),
                             bridge.events().front().connection);
        ASSERT_TRUE(bridge.waitForEvents(3));
        EXPECT_EQ(ExtensionMessage::read(*bridge.events()[1].payload).type, Kind::applied);
        EXPECT_EQ(bridge.events()[2].payload, R"({"type":"changed"})");
    }
}

TEST_F(ExtensionStandInTest, AnOversizeHeaderEndsTheConnectionAndTheHost) {
    ExtensionStandIn& browser = startBrowser();
    browser.sendOversizeHeader();
    ASSERT_TRUE(bridge_.waitForEvents(2));
    EXPECT_EQ(bridge_.disconnectsOf(connection_), 1u);
    EXPECT_TRUE(browser.waitForPortEnd());
    EXPECT_EQ(browser.host().waitForExit(), 0);
}

TEST_F(ExtensionStandInTest, AMessageOverTheBrowsersLimitBreaksThePort) {
    ExtensionStandIn& browser = startBrowser();
    std::string tooLarge(NativeMessageFramer::maxToChrome + 1, 'x');
    bridge_.server().send(testing::FrameChannel::frame(tooLarge), connection_);
    EXPECT_TRUE(browser.waitForPortEnd());
    EXPECT_TRUE(browser.portBroken());
    ASSERT_TRUE(bridge_.waitForEvents(2));
    EXPECT_EQ(bridge_.disconnectsOf(connection_), 1u);
}

}  // namespace
}  // namespace quendral
