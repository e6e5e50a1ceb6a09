/*
 * Checks how the hub names a connected browser profile by matching its bookmark tree against the
 * profile files in browser data folders. A pong starts a getTree request. The test answers it with
 * a fixed tree, and background work then reads the candidate folders and compares the tree with
 * each profile's files. A single match sets the profile's name and writes it into the
 * chromeProfileNames defaults map. A tie or no match leaves the profile unnamed and schedules a
 * retry on the continuous clock. The fixture's helpers split this path into steps (hello and pong,
 * reply, background run), so a test can act between any two of them.
 */
#include <gtest/gtest.h>

#include "app/bridge/chrome_hub.h"
#include "tests/support/browser_profile_files.h"
#include "tests/support/hub/hub_testbed.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::HubTestbed;
using testing::writeProfileFiles;

// The reply built by replyWithTree always uses the default first id "5", so files written from
// this tree with another id (such as "50") never match the reply.
ChromeBookmarks profileTree(const std::string& firstID = "5") {
    BookmarkNode bookmark = BookmarkNode::bookmark(firstID, "News", "https://news.example/");
    // Fixed fractional dates end up both in the files written to disk and in the reply, so only
    // matching trees compare equal.
    bookmark.dateAdded = 1700000000123.0;
    BookmarkNode folder = BookmarkNode::folder("6", "Work", {});
    folder.dateAdded = 1700000005000.0;
    return {{{BookmarkNode::folder("1", "Bookmarks bar", {bookmark, folder}), "bookmarks-bar", false},
             {BookmarkNode::folder("2", "Other bookmarks", {}), "other", false}}};
}

// A profile connects, reports its counts, and naming asks for its tree, which
// the test answers; the browser's files are then read by the pool.
class ChromeHubNamingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests that need defaults in place restart the testbed themselves and reassign hub; the
        // nameSignals counter is connected only to the hub started here.
        hub = &bed.start();
        QObject::connect(hub, &ChromeHub::knownNamesChanged, [this] { ++nameSignals; });
    }

    // Dereferences the catalogue's data directory for the id under the testbed's paths, so the id
    // must have one.
    std::filesystem::path dataFolder(const std::string& browserID) {
        return *Browser::withID(browserID)->dataDirectory(browserData());
    }

    Browser::DataRoot browserData() const { return Browser::DataRoot::of(bed.paths); }

    // The hello alone does not start naming; the following pong does.
    void connect(const std::string& connection, const std::string& profile, const Browser* browser) {
        bed.hello(connection, profile, browser);
        pong(connection);
    }

    void pong(const std::string& connection) { bed.receive(connection, {{"type", "pong"}, {"bookmarks", 1}}); }

    // Counts getTree messages sent on any connection since the start.
    std::size_t treeRequests() const { return bed.server->sentOfType("getTree").size(); }

    // The reply to the latest tree request, handled; the files are not read yet.
    void replyWithTree(const std::string& connection) {
        auto requests = bed.server->sentOfType("getTree");
        ASSERT_FALSE(requests.empty());
        // A dump and re-parse turn the typed tree into plain JSON, as a real extension reply would
        // carry it.
        json tree = json::parse(profileTree().toJson().dump());
        // The id is copied from the latest getTree so the hub matches the reply to the request
        // that is waiting.
        bed.receive(connection, {{"type", "tree"}, {"id", requests.back().message["id"]}, {"tree", tree}});
    }

    // Answers the latest tree request; the catalogue is then read and matched.
    void answerTree(const std::string& connection) {
        replyWithTree(connection);
        bed.runBackground();
    }

    // Naming retries wait on the continuous clock, so this lists the delays still pending for
    // them.
    std::vector<Clock::Duration> retries() const { return bed.clock.waiting(ClockKind::continuous); }

    HubTestbed bed;
    ChromeHub* hub = nullptr;
    int nameSignals = 0;
};

// P9's remembered name survives while P1's old name is replaced. The chrome-beta files hold a tree
// whose first id is "50", so only Chrome's Default profile matches.
TEST_F(ChromeHubNamingTest, AMatchingProfileIsNamedAndTheNameRemembered) {
    bed.defaults->setStringMap("chromeProfileNames", {{"P1", "Old name"}, {"P9", "Elsewhere"}});
    // Restarts so the hub reads the defaults set just above.
    hub = &bed.start();
    writeProfileFiles(dataFolder("chrome-beta"), "Profile 2", "Personal", profileTree("50"));
    writeProfileFiles(dataFolder("chrome"), "Default", "Work", profileTree());

    connect("C1", "P1", Browser::withID("chrome"));
    EXPECT_EQ(treeRequests(), 1u);  // started by the pong, not the hello
    answerTree("C1");

    EXPECT_EQ(hub->profile("P1")->name, "Work");
    std::map<std::string, std::string> expected = {{"P1", "Work"}, {"P9", "Elsewhere"}};
    EXPECT_EQ(hub->knownNames(), expected);
    // Reading the defaults file again shows the new map was written to disk, not just held in
    // memory.
    EXPECT_EQ(UserDefaults(bed.folder / "defaults.json").stringMap("chromeProfileNames"), expected);
    EXPECT_TRUE(retries().empty());

    pong("C1");  // named: no more naming while it stays connected
    EXPECT_EQ(treeRequests(), 1u);
}

// With no browser known, the search covers every browser's folder, which is how the Vivaldi files
// are found.
TEST_F(ChromeHubNamingTest, AProfileWithoutBrowserIsSearchedInEveryBrowsersFolder) {
    writeProfileFiles(dataFolder("vivaldi"), "Default", "Reading", profileTree());
    connect("C1", "P1", nullptr);
    answerTree("C1");
    EXPECT_EQ(hub->name("P1"), "Reading");
}

// Both catalogue entries resolve to the same Chromium folder, and namingDirectories lists it once.
TEST_F(ChromeHubNamingTest, AFolderSharedByTwoCatalogueBrowsersIsSearchedOnce) {
    writeProfileFiles(dataFolder("chromium"), "Default", "Chromium person", profileTree());
    for (const char* browserID : {"chromium", "ungoogled-chromium"}) {
        EXPECT_EQ(namingDirectories(Browser::withID(browserID), browserData()),
                  std::vector<std::filesystem::path>{dataFolder("chromium")});
    }
    connect("C1", "P1", Browser::withID("ungoogled-chromium"));
    answerTree("C1");
    EXPECT_EQ(hub->name("P1"), "Chromium person");
}

// Asking for edge-dev yields the whole family's folders, ordered as in the catalogue.
TEST_F(ChromeHubNamingTest, TheFamilysFoldersAreSearchedInCatalogueOrder) {
    std::vector<std::filesystem::path> folders = namingDirectories(Browser::withID("edge-dev"), browserData());
    std::vector<std::filesystem::path> expected = {dataFolder("edge"), dataFolder("edge-beta"), dataFolder("edge-dev")};
    EXPECT_EQ(folders, expected);
}

// Two profiles in one folder hold the same tree, so the match is not unique. Nothing is named, no
// name signal fires, and the first retry delay of 5s is armed.
TEST_F(ChromeHubNamingTest, ATieNamesNothingAndTriesAgainFiveSecondsLater) {
    writeProfileFiles(dataFolder("chrome"), "Default", "Work", profileTree());
    writeProfileFiles(dataFolder("chrome"), "Profile 1", "Copy", profileTree());
    connect("C1", "P1", Browser::withID("chrome"));
    answerTree("C1");
    EXPECT_EQ(hub->profile("P1")->name, std::nullopt);
    EXPECT_EQ(retries(), std::vector<Clock::Duration>{5s});
    EXPECT_EQ(nameSignals, 0);
}

// Each unmatched attempt arms the next delay in the order 5, 20, 60, 300 seconds, and letting that
// delay pass sends a new getTree. The fifth unmatched attempt arms nothing.
TEST_F(ChromeHubNamingTest, UnmatchedAttemptsRetryAfter5_20_60And300SecondsThenStop) {
    connect("C1", "P1", Browser::withID("chrome"));
    for (Clock::Duration delay : {5s, 20s, 60s, 300s}) {
        answerTree("C1");
        ASSERT_EQ(retries(), std::vector<Clock::Duration>{delay});
        std::size_t before = treeRequests();
        bed.clock.advance(delay);
        bed.settle();
        EXPECT_EQ(treeRequests(), before + 1);
    }
    answerTree("C1");
    EXPECT_TRUE(retries().empty());

    // The browser writes its files at last; the next pong's attempt names it.
    writeProfileFiles(dataFolder("chrome"), "Default", "Work", profileTree());
    pong("C1");
    answerTree("C1");
    EXPECT_EQ(hub->name("P1"), "Work");
}

// Sleeping advances the continuous clock, so the 5s retry fires and sends another request.
TEST_F(ChromeHubNamingTest, RetriesRunOnTheClockThatCountsSleep) {
    connect("C1", "P1", Browser::withID("chrome"));
    answerTree("C1");
    std::size_t before = treeRequests();
    bed.clock.sleep(5s);
    bed.settle();
    EXPECT_EQ(treeRequests(), before + 1);
}

// An error reply queues no background reading and arms no retry. The second attempt's request gets
// no reply at all; once 60s pass it too has ended without a retry, since the third pong can start
// naming again.
TEST_F(ChromeHubNamingTest, AnErrorReplyOrNoReplyEndsNamingWithoutRetry) {
    writeProfileFiles(dataFolder("chrome"), "Default", "Work", profileTree());
    connect("C1", "P1", Browser::withID("chrome"));
    auto request = bed.server->sentOfType("getTree").back();
    bed.receive("C1", {{"type", "error"}, {"id", request.message["id"]}, {"message", "busy"}});
    EXPECT_EQ(bed.background.waiting(), 0u);
    EXPECT_TRUE(retries().empty());

    pong("C1");  // a later pong starts it again
    EXPECT_EQ(treeRequests(), 2u);
    bed.clock.advance(60s);
    bed.settle();
    EXPECT_TRUE(retries().empty());
    EXPECT_EQ(hub->profile("P1")->name, std::nullopt);

    pong("C1");
    answerTree("C1");
    EXPECT_EQ(hub->name("P1"), "Work");
}

// A second pong and a changed message arrive while one getTree is still waiting, and neither sends
// another request.
TEST_F(ChromeHubNamingTest, OneNamingAtATimePerConnection) {
    connect("C1", "P1", Browser::withID("chrome"));
    pong("C1");
    bed.receive("C1", {{"type", "changed"}});
    EXPECT_EQ(treeRequests(), 1u);
}

// The tree arrives but the connection closes before the background read, so the result is dropped:
// no name is set and none is remembered.
TEST_F(ChromeHubNamingTest, AConnectionClosedWhileTheFilesAreReadNamesNothing) {
    writeProfileFiles(dataFolder("chrome"), "Default", "Work", profileTree());
    connect("C1", "P1", Browser::withID("chrome"));
    replyWithTree("C1");
    bed.disconnect("C1");
    bed.runBackground();
    EXPECT_EQ(hub->name("P1"), std::nullopt);
    EXPECT_TRUE(hub->knownNames().empty());

    // Naming ended for the connection: a new hello there can start it again.
    connect("C1", "P1", Browser::withID("chrome"));
    EXPECT_EQ(treeRequests(), 2u);
}

// No files exist, so the attempt is unmatched and a 5s retry is armed even though the connection
// is gone. When the retry fires, no request is sent.
TEST_F(ChromeHubNamingTest, AnUnmatchedAttemptOfAClosedConnectionStillSchedulesARetryThatFindsNothing) {
    connect("C1", "P1", Browser::withID("chrome"));
    replyWithTree("C1");
    bed.disconnect("C1");
    bed.runBackground();
    EXPECT_EQ(retries(), std::vector<Clock::Duration>{5s});
    bed.clock.advance(5s);
    bed.settle();
    EXPECT_EQ(treeRequests(), 1u);
}

// A profile titled with the empty string counts as named: it is stored and stops further naming,
// just like any other title.
TEST_F(ChromeHubNamingTest, AnEmptyNameIsANameAndSticks) {
    writeProfileFiles(dataFolder("chrome"), "Default", "", profileTree());
    connect("C1", "P1", Browser::withID("chrome"));
    answerTree("C1");
    EXPECT_EQ(hub->profile("P1")->name, "");
    EXPECT_EQ(hub->knownNames().at("P1"), "");
    pong("C1");
    EXPECT_EQ(treeRequests(), 1u);
}

// A repeated hello clears the connected profile's name while name() still answers from the
// remembered map, and the next pong starts naming again.
TEST_F(ChromeHubNamingTest, ANewHelloClearsTheNameUntilNamingSetsItAgain) {
    writeProfileFiles(dataFolder("chrome"), "Default", "Work", profileTree());
    connect("C1", "P1", Browser::withID("chrome"));
    answerTree("C1");
    bed.hello("C1", "P1", Browser::withID("chrome"));
    EXPECT_EQ(hub->profile("P1")->name, std::nullopt);
    EXPECT_EQ(hub->name("P1"), "Work");  // remembered meanwhile
    pong("C1");
    EXPECT_EQ(treeRequests(), 2u);
}

// For profiles that are not connected, name() and browser() fall back to the remembered maps. A
// stored browser id missing from the catalogue gives nullptr, and a hello's browser takes
// precedence over the stored one.
TEST_F(ChromeHubNamingTest, NamesAndBrowsersOfProfilesNotConnectedComeFromWhatWasRemembered) {
    bed.defaults->setStringMap("chromeProfileNames", {{"P1", "Work"}});
    bed.defaults->setStringMap("profileBrowsers", {{"P1", "brave"}, {"P2", "netscape"}});
    hub = &bed.start();
    EXPECT_EQ(hub->name("P1"), "Work");
    EXPECT_EQ(hub->browser("P1"), Browser::withID("brave"));
    EXPECT_EQ(hub->browser("P2"), nullptr);
    EXPECT_EQ(hub->name("P3"), std::nullopt);

    bed.hello("C1", "P1", Browser::withID("chrome"));
    EXPECT_EQ(hub->browser("P1"), Browser::withID("chrome"));
    EXPECT_EQ(hub->name("P1"), "Work");
}

}  // namespace
}  // namespace quendral
