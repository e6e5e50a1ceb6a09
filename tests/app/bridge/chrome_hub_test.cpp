/*
 * Covers ChromeHub's core message handling. At start-up it reads the remembered name and browser
 * maps. A hello creates, replaces or renews a profile, a pong stores a report, and a changed
 * message announces an edit. Replies that no request waits for are dropped. The tests also cover
 * disconnection, pings and shutdown. The fixture's start wires every callback and signal into
 * counters and lists, so each test can check which announcements fired, for which profile and how
 * often.
 */
#include "app/bridge/chrome_hub.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "tests/support/hub/hub_testbed.h"

namespace quendral {
namespace {

using nlohmann::json;
using testing::HubTestbed;
using testing::RecordingLog;
using Line = RecordingLog::Line;

const Browser* chrome() {
    return Browser::withID("chrome");
}

const Browser* brave() {
    return Browser::withID("brave");
}

// Matches uppercase UUIDs of version 4 with the standard variant nibble, which is how ping ids are
// checked to be fresh.
bool isFreshUUID(const std::string& text) {
    static const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    return std::regex_match(text, form);
}

// Lists profile ids in the hub's list order, which some tests check.
std::vector<std::string> idsOf(const ChromeHub& hub) {
    std::vector<std::string> ids;
    for (const auto& profile : hub.profiles()) ids.push_back(profile.id);
    return ids;
}

class ChromeHubTest : public ::testing::Test {
protected:
    // The hooks are installed on the hub that bed.start returns, so they exist only after it
    // starts.
    ChromeHub& start() {
        ChromeHub& hub = bed.start();
        hub.onProfileConnected = [this](const std::string& id) { connected.push_back(id); };
        hub.onBookmarksChanged = [this](const std::string& id) { changed.push_back(id); };
        hub.onDuplicateProfile = [this](const std::string& id) { duplicates.push_back(id); };
        QObject::connect(&hub, &ChromeHub::profilesChanged, [this] { ++profileSignals; });
        QObject::connect(&hub, &ChromeHub::knownBrowsersChanged, [this] { ++browserSignals; });
        return hub;
    }

    HubTestbed bed;
    std::vector<std::string> connected;
    std::vector<std::string> changed;
    std::vector<std::string> duplicates;
    int profileSignals = 0;
    int browserSignals = 0;
};

// Start-up

TEST_F(ChromeHubTest, StartsTheServerOnTheSocketAndReadsTheRememberedMaps) {
    // Both maps are stored before start so the hub reads them while starting.
    bed.defaults->setStringMap("chromeProfileNames", {{"P1", "Work"}});
    bed.defaults->setStringMap("profileBrowsers", {{"P1", "brave"}});
    ChromeHub& hub = start();
    EXPECT_EQ(bed.server->socket, bed.folder / "bridge.sock");
    EXPECT_EQ(hub.bridgeError(), std::nullopt);
    EXPECT_TRUE(hub.profiles().empty());
    EXPECT_EQ(hub.knownNames(), (std::map<std::string, std::string>{{"P1", "Work"}}));
    EXPECT_EQ(hub.knownBrowsers(), (std::map<std::string, std::string>{{"P1", "brave"}}));
}

// One map holds a number among its strings, and the other is an array instead of an object. The
// hub starts with both maps empty, but the stored key is left in place.
TEST_F(ChromeHubTest, ARememberedMapHoldingANonStringStartsEmptyAndStaysStored) {
    {
        // The inner block closes the stream, flushing the file before UserDefaults reads it.
        std::ofstream(bed.folder / "defaults.json") << R"({"chromeProfileNames": {"P1": "Work", "P2": 3},
                                                          "profileBrowsers": ["chrome"]})";
    }
    bed.defaults = std::make_unique<UserDefaults>(bed.folder / "defaults.json");
    ChromeHub& hub = start();
    EXPECT_TRUE(hub.knownNames().empty());
    EXPECT_TRUE(hub.knownBrowsers().empty());
    EXPECT_TRUE(bed.defaults->contains("chromeProfileNames"));
}

// A server that fails to start leaves its message in bridgeError, and the hub still answers
// queries. pingAll then sends nothing, because there are no profiles.
TEST_F(ChromeHubTest, AServerThatCannotStartLeavesAWorkingHubWithItsError) {
    bed.startError = "Could not bind /tmp/x/bridge.sock: Permission denied";
    ChromeHub& hub = start();
    EXPECT_EQ(hub.bridgeError(), "Could not bind /tmp/x/bridge.sock: Permission denied");
    EXPECT_EQ(hub.profile("P1"), nullptr);
    hub.pingAll();
    EXPECT_TRUE(bed.server->sent.empty());
}

// hello

TEST_F(ChromeHubTest, AHelloWithoutProfileOrVersionGivesALegacyProfile) {
    // Without a profile the id becomes "legacy-" plus the connection name, and without a version
    // it becomes "?". With no browser the log says "an unknown browser" and nothing enters
    // knownBrowsers.
    ChromeHub& hub = start();
    bed.hello("C1", std::nullopt, nullptr, std::nullopt);

    ASSERT_EQ(hub.profiles().size(), 1u);
    const ChromeHub::Profile& profile = hub.profiles()[0];
    EXPECT_EQ(profile.id, "legacy-C1");
    EXPECT_EQ(profile.version, "?");
    EXPECT_EQ(profile.connection, "C1");
    EXPECT_EQ(profile.report, std::nullopt);
    EXPECT_EQ(profile.name, std::nullopt);
    EXPECT_EQ(profile.browser, nullptr);
    EXPECT_EQ(profile.renewedFrom, std::nullopt);
    EXPECT_EQ(profile.connectedAt, bed.clock.wallTime());
    std::vector<Line> logged = {{Log::Level::notice, "Profile legacy-C1 connected in an unknown browser, extension ?"}};
    EXPECT_EQ(bed.log.lines, logged);
    EXPECT_EQ(connected, std::vector<std::string>{"legacy-C1"});
    EXPECT_TRUE(hub.knownBrowsers().empty());
}

TEST_F(ChromeHubTest, AHelloIsLoggedPingedAndAnnounced) {
    ChromeHub& hub = start();
    // renewedFrom and the browser are kept on the profile, and the log uses the browser's display
    // name. Exactly one ping is sent, holding only its type and a fresh id.
    bed.receive("C1", {{"type", "hello"}, {"profile", "P1"}, {"version", "1.4.0"}, {"renewedFrom", "P0"}}, chrome());

    ASSERT_NE(hub.profile("P1"), nullptr);
    EXPECT_EQ(hub.profile("P1")->renewedFrom, "P0");
    EXPECT_EQ(hub.profile("P1")->browser, chrome());
    EXPECT_EQ(bed.log.lines,
              (std::vector<Line>{{Log::Level::notice, "Profile P1 connected in Google Chrome, extension 1.4.0"}}));
    auto pings = bed.server->sentOfType("ping");
    ASSERT_EQ(pings.size(), 1u);
    EXPECT_EQ(pings[0].connection, "C1");
    EXPECT_TRUE(isFreshUUID(pings[0].message["id"]));
    EXPECT_EQ(pings[0].message.size(), 2u);
    EXPECT_EQ(connected, std::vector<std::string>{"P1"});
}

TEST_F(ChromeHubTest, AnEmptyProfileIsAnIdOfItsOwn) {
    ChromeHub& hub = start();
    // The empty string is kept as a profile id; it is not treated as a missing profile.
    bed.hello("C1", "");
    EXPECT_EQ(idsOf(hub), std::vector<std::string>{""});
}

// The second hello replaces the first profile of the connection, yet each hello is announced,
// pinged and logged.
TEST_F(ChromeHubTest, TwoHellosOnOneConnectionLeaveTheSecondProfile) {
    ChromeHub& hub = start();
    bed.hello("C1", "P1");
    bed.hello("C1", "P2");
    EXPECT_EQ(idsOf(hub), std::vector<std::string>{"P2"});
    EXPECT_EQ(connected, (std::vector<std::string>{"P1", "P2"}));
    EXPECT_EQ(bed.server->sentOfType("ping").size(), 2u);
    EXPECT_EQ(bed.log.lines.size(), 2u);
}

// A repeated hello moves the profile to the end of the list, drops its report and stamps a later
// connectedAt.
TEST_F(ChromeHubTest, ARepeatedHelloReplacesTheProfileAtTheEndOfTheList) {
    ChromeHub& hub = start();
    bed.hello("C1", "P1");
    bed.hello("C2", "P2");
    bed.receive("C1", {{"type", "pong"}, {"bookmarks", 4}});
    auto firstConnectedAt = hub.profile("P1")->connectedAt;
    bed.clock.advance(std::chrono::seconds(3));

    bed.hello("C1", "P1");
    EXPECT_EQ(idsOf(hub), (std::vector<std::string>{"P2", "P1"}));
    EXPECT_EQ(hub.profile("P1")->report, std::nullopt);
    EXPECT_GT(hub.profile("P1")->connectedAt, firstConnectedAt);
}

// P1 arriving on C2 while still on C1 makes the hub send renewProfile to C1 first and then to C2,
// with no ping. P1 is removed, Q stays, and only the duplicate callback and one notice report it.
TEST_F(ChromeHubTest, AnIdOnASecondConnectionMakesBothRenewTheOlderFirst) {
    ChromeHub& hub = start();
    bed.hello("C1", "P1");
    bed.hello("C2", "Q");  // stays: it is another id of the newer connection
    bed.server->sent.clear();
    connected.clear();
    bed.log.lines.clear();

    bed.hello("C2", "P1");
    auto renewals = bed.server->sentOfType("renewProfile");
    ASSERT_EQ(renewals.size(), 2u);
    EXPECT_EQ(renewals[0].connection, "C1");
    EXPECT_EQ(renewals[1].connection, "C2");
    EXPECT_EQ(renewals[0].message, (json{{"type", "renewProfile"}}));
    EXPECT_EQ(bed.server->sent.size(), 2u);  // no ping
    EXPECT_EQ(idsOf(hub), std::vector<std::string>{"Q"});
    EXPECT_EQ(duplicates, std::vector<std::string>{"P1"});
    EXPECT_TRUE(connected.empty());
    EXPECT_EQ(bed.log.lines,
              (std::vector<Line>{{Log::Level::notice, "Profile P1 is connected twice: both renew their ID"}}));
}

// The duplicate callback runs after the profile has been removed from the list.
TEST_F(ChromeHubTest, TheDuplicateCallbackSeesTheProfileGone) {
    ChromeHub& hub = start();
    bool goneWhenCalled = false;
    hub.onDuplicateProfile = [&](const std::string& id) { goneWhenCalled = hub.profile(id) == nullptr; };
    bed.hello("C1", "P1");
    bed.hello("C2", "P1");
    EXPECT_TRUE(goneWhenCalled);
}

// Repeating the same browser neither signals nor changes the stored map, and a hello without a
// browser writes nothing. Switching to Brave signals once and rewrites the map on disk.
TEST_F(ChromeHubTest, TheBrowserOfAProfileIsRememberedOnlyWhenItChanges) {
    ChromeHub& hub = start();
    bed.hello("C1", "P1", chrome());
    EXPECT_EQ(browserSignals, 1);
    bed.hello("C2", "P2");  // no browser: nothing written
    bed.hello("C1", "P1", chrome());
    EXPECT_EQ(browserSignals, 1);
    EXPECT_EQ(UserDefaults(bed.folder / "defaults.json").stringMap("profileBrowsers"),
              (std::map<std::string, std::string>{{"P1", "chrome"}}));

    bed.hello("C1", "P1", brave());
    EXPECT_EQ(browserSignals, 2);
    EXPECT_EQ(hub.knownBrowsers(), (std::map<std::string, std::string>{{"P1", "brave"}}));
    EXPECT_EQ(UserDefaults(bed.folder / "defaults.json").stringMap("profileBrowsers"), hub.knownBrowsers());
}

// pong, changed, replies

TEST_F(ChromeHubTest, APongWithoutCountsStoresAnEmptyReport) {
    // Missing counts become zero with no roots, and a root without a synced field stores nullopt.
    ChromeHub& hub = start();
    bed.hello("C1", "P1");
    bed.receive("C1", {{"type", "pong"}});
    EXPECT_EQ(hub.profile("P1")->report, (ChromeHub::Report{0, 0, {}}));

    bed.receive("C1", {{"type", "pong"},
                       {"bookmarks", 12},
                       {"folders", 3},
                       {"roots", {{{"title", "Bookmarks bar"}, {"bookmarks", 12}, {"folderType", "bookmarks-bar"}}}}});
    ChromeHub::Report expected{12, 3, {{"Bookmarks bar", "bookmarks-bar", std::nullopt, 12}}};
    EXPECT_EQ(hub.profile("P1")->report, expected);
}

// syncedByAccount is true only when a bookmarks-bar or other root reports synced as true. A mobile
// root, a missing folder type, and a synced value of false or nullopt do not count.
TEST_F(ChromeHubTest, SyncedByAccountNeedsASyncingBarOrOtherRoot) {
    using Root = ExtensionMessage::RootFolder;
    struct Case {
        std::vector<Root> roots;
        bool synced;
    };
    std::vector<Case> cases = {
        {{}, false},
        {{{"Bar", "bookmarks-bar", true, 1}}, true},
        {{{"Other", "other", true, 1}}, true},
        {{{"Mobile", "mobile", true, 1}}, false},
        {{{"Bar", "bookmarks-bar", std::nullopt, 1}, {"Other", "other", false, 1}}, false},
        {{{"Bar", std::nullopt, true, 1}}, false},
        {{{"Bar", "bookmarks-bar", false, 1}, {"Other", "other", true, 1}}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ((ChromeHub::Report{0, 0, c.roots}.syncedByAccount()), c.synced) << c.roots.size();
    }
}

// Messages on a connection that never sent a hello change nothing and send nothing, not even a
// naming request.
TEST_F(ChromeHubTest, APongOrChangeWithoutAProfileIsDropped) {
    ChromeHub& hub = start();
    bed.receive("C1", {{"type", "pong"}, {"bookmarks", 1}});
    bed.receive("C1", {{"type", "changed"}});
    EXPECT_TRUE(hub.profiles().empty());
    EXPECT_TRUE(changed.empty());
    EXPECT_TRUE(bed.server->sent.empty());  // no naming either
}

// The changed callback gets the profile of the connection the message came on; an id field in a
// changed message is ignored.
TEST_F(ChromeHubTest, AChangeNamesTheProfileOfItsConnection) {
    start();
    bed.hello("C1", "P1");
    bed.hello("C2", "P2");
    bed.receive("C2", {{"type", "changed"}, {"id", "ignored"}});
    EXPECT_EQ(changed, std::vector<std::string>{"P2"});
}

// Bad JSON, a type with the wrong case, a string count and a top-level array are each logged once
// as unreadable. The connection stays usable, since a later hello still works.
TEST_F(ChromeHubTest, UnreadableMessagesAreLoggedAndTheConnectionStays) {
    ChromeHub& hub = start();
    for (const std::string& payload : {std::string("not json"), std::string(R"({"type":"Pong"})"),
                                       std::string(R"({"type":"pong","bookmarks":"3"})"), std::string("[1]")}) {
        bed.server->deliver("C1", payload);
    }
    bed.settle();
    EXPECT_EQ(bed.log.lines, std::vector<Line>(4, {Log::Level::error, "Unreadable message from the extension"}));
    bed.hello("C1", "P1");
    EXPECT_NE(hub.profile("P1"), nullptr);
}

// Replies without an id, and a tree whose id no request waits for, are dropped silently; only
// error messages are logged, with an empty text when the message field is missing.
TEST_F(ChromeHubTest, RepliesWithoutIdAreDroppedAndOnlyAnErrorIsLogged) {
    start();
    bed.hello("C1", "P1");
    bed.log.lines.clear();
    bed.receive("C1", {{"type", "tree"}, {"tree", {{"roots", json::array()}}}});
    bed.receive("C1", {{"type", "applied"}});
    bed.receive("C1", {{"type", "error"}, {"message", "Bookmarks API unavailable"}});
    bed.receive("C1", {{"type", "error"}});
    bed.receive("C1", {{"type", "tree"}, {"id", "NOBODY-WAITS"}});
    EXPECT_EQ(bed.log.lines, (std::vector<Line>{{Log::Level::error, "Extension error: Bookmarks API unavailable"},
                                                {Log::Level::error, "Extension error: "}}));
}

// Disconnection and pings

TEST_F(ChromeHubTest, ADisconnectionRemovesItsProfilesInOneChangeAndLogsEach) {
    // Removing the connection's profiles emits a single profilesChanged signal and logs one notice
    // per removed profile.
    ChromeHub& hub = start();
    bed.hello("C1", "P1");
    bed.hello("C2", "P2");
    bed.log.lines.clear();
    int before = profileSignals;
    bed.disconnect("C1");
    EXPECT_EQ(idsOf(hub), std::vector<std::string>{"P2"});
    EXPECT_EQ(profileSignals, before + 1);
    EXPECT_EQ(bed.log.lines, (std::vector<Line>{{Log::Level::notice, "Profile P1 disconnected"}}));
}

TEST_F(ChromeHubTest, ADisconnectionWithoutHelloDoesNothing) {
    start();
    int before = profileSignals;
    // A connection that never said hello leaves no trace when it closes: no log, signal or
    // callback.
    bed.disconnect("C9");
    EXPECT_TRUE(bed.log.lines.empty());
    EXPECT_EQ(profileSignals, before);
    EXPECT_TRUE(connected.empty() && changed.empty() && duplicates.empty());
}

TEST_F(ChromeHubTest, PingAllSendsOneFreshPingPerProfile) {
    ChromeHub& hub = start();
    // With no profiles, pingAll sends nothing.
    hub.pingAll();
    EXPECT_TRUE(bed.server->sent.empty());

    bed.hello("C1", "P1");
    bed.hello("C2", "P2");
    bed.server->sent.clear();
    // One ping goes to each profile's connection in list order, and each ping has its own id.
    hub.pingAll();
    auto pings = bed.server->sentOfType("ping");
    ASSERT_EQ(pings.size(), 2u);
    EXPECT_EQ(pings[0].connection, "C1");
    EXPECT_EQ(pings[1].connection, "C2");
    EXPECT_NE(pings[0].message["id"], pings[1].message["id"]);
}

TEST_F(ChromeHubTest, ProfilesChangedIsSignalledOnlyForARealChange) {
    start();
    bed.hello("C1", "P1");
    bed.receive("C1", {{"type", "pong"}, {"bookmarks", 2}});
    int before = profileSignals;
    // An identical pong leaves the report unchanged and emits no signal; a changed count emits
    // one.
    bed.receive("C1", {{"type", "pong"}, {"bookmarks", 2}});
    EXPECT_EQ(profileSignals, before);
    bed.receive("C1", {{"type", "pong"}, {"bookmarks", 3}});
    EXPECT_EQ(profileSignals, before + 1);
}

TEST_F(ChromeHubTest, ShutdownStopsTheServerAndForgetsEveryProfile) {
    ChromeHub& hub = start();
    bed.hello("C1", "P1");
    // Shutdown stops the server and clears the profiles, and hellos delivered afterwards create
    // none.
    hub.shutdown();
    EXPECT_TRUE(bed.server->stopped);
    EXPECT_TRUE(hub.profiles().empty());
    bed.hello("C2", "P2");  // events still queued in the server are ignored
    EXPECT_TRUE(hub.profiles().empty());
}

}  // namespace
}  // namespace quendral
