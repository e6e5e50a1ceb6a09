/*
 * Checks how SyncRunner reads and keeps writer markers: empty folders in Other bookmarks whose
 * titles name a computer. The fixture builds a fake browser whose Other root holds a page and the
 * given markers, plus a FakeProfileClient over it that logs every request. Each test can therefore
 * check both the operations sent and the tree that results. claimOrYield decides whether a run
 * goes on, stands by or takes over. maintainWriterMarker creates, retitles or prunes this
 * computer's marker under the watched root. applyNow sends a batch of operations.
 */
#include <gtest/gtest.h>

#include "core/support/atomic_file.h"
#include "core/running/sync_runner.h"
#include "tests/support/common/temporary_folder.h"
#include "tests/support/fake_profile_client.h"
#include "tests/support/planning_fixtures.h"

namespace quendral {
namespace {

using testing::B;
using testing::F;
using testing::FakeBrowser;
using testing::FakeProfileClient;
using Kind = FakeProfileClient::Kind;

// Two identities with distinct ids and names. The other computer's name is what a standby claim
// reports.
const MacIdentity thisMac{"0a1b2c3d", "Desk"};
const MacIdentity otherMac{"99887766", "Laptop"};

// A marker is an empty folder titled for the given computer, carrying the given date.
BookmarkNode marker(const std::string& id, const MacIdentity& mac, double date) {
    return F(id, WriterMarker::title(mac), {}, date);
}

// Other bookmarks syncs with the account and holds a bookmark and `markers`.
class WriterMarkerTest : public ::testing::Test {
protected:
    testing::TemporaryFolder folder;
    SyncRunner runner{.stateStore = SyncStateStore(folder / "state.json"),
                      .backupStore = BackupStore(folder / "backups"),
                      .thisMac = thisMac};
    std::optional<FakeBrowser> browser;
    std::optional<FakeProfileClient> client;

    // Each call replaces the browser and the client, so a test can start over with other markers
    // and an empty request log. Page "20" always comes before the markers.
    void start(std::vector<BookmarkNode> markers) {
        std::vector<BookmarkNode> other{B("20", "Page", "https://page/", 1)};
        for (BookmarkNode& node : markers) other.push_back(std::move(node));
        browser.emplace(testing::profile({B("10", "Bar page", "https://bar/")}, other, true));
        client.emplace(*browser);
    }

    BookmarkNode other() { return browser->tree().roots[1].folder; }
    // Reads markers as from an account-synced root, using the runner's current identity.
    std::vector<WriterMarker> markers() { return runner.writerMarkers(other(), true); }
    std::vector<std::string> otherTitles() {
        std::vector<std::string> titles;
        for (const BookmarkNode& child : other().children) titles.push_back(child.title);
        return titles;
    }
    // Counts apply requests only; tree reads are left out.
    std::size_t applies() { return client->requests(Kind::apply).size(); }
};

// Markers are read only when the root syncs with the account and the runner knows its own
// computer. Otherwise the list is empty.
TEST_F(WriterMarkerTest, MarkersAreReadOnlyForAKnownComputerAndAnAccount) {
    start({marker("30", otherMac, 5)});
    EXPECT_EQ(runner.writerMarkers(other(), true).size(), 1u);
    EXPECT_TRUE(runner.writerMarkers(other(), false).empty());
    runner.thisMac.reset();
    EXPECT_TRUE(runner.writerMarkers(other(), true).empty());
}

// With no markers, or with this computer's marker first, the run goes on and sends nothing. The
// claim carries the markers as read, including the other computer's later marker.
TEST_F(WriterMarkerTest, NoMarkerOrOwnMarkerFirstGoesOnWithoutARequest) {
    start({});
    SyncRunner::Claim claim = runner.claimOrYield(markers(), SyncConsent::none, *client);
    EXPECT_FALSE(claim.standbyWriter);
    EXPECT_TRUE(claim.markers.empty());

    start({marker("30", thisMac, 5), marker("31", otherMac, 6)});
    claim = runner.claimOrYield(markers(), SyncConsent::none, *client);
    EXPECT_FALSE(claim.standbyWriter);
    EXPECT_EQ(claim.markers, markers());
    EXPECT_TRUE(client->requests().empty());
}

// The other computer's marker is first, so this one stands by. Both of its own markers are removed
// in a single apply, and the state file stays byte for byte as it was.
TEST_F(WriterMarkerTest, StandbyRemovesOwnMarkersInOneRequestAndLeavesTheStateAlone) {
    start({marker("30", otherMac, 5), marker("31", thisMac, 6), marker("32", thisMac, 7)});
    runner.stateStore.save(SyncState({{"P", SyncState::Profile()}}));
    std::string state = files::readFile(runner.stateStore.url);

    SyncRunner::Claim claim = runner.claimOrYield(markers(), SyncConsent::none, *client);

    EXPECT_EQ(claim.standbyWriter, "Laptop");
    ASSERT_EQ(applies(), 1u);
    EXPECT_EQ(client->requests(Kind::apply)[0].operations,
              (std::vector<ChromeOperation>{ChromeOperation::remove("31", true), ChromeOperation::remove("32", true)}));
    EXPECT_TRUE(client->requests(Kind::apply)[0].refs.empty());
    EXPECT_EQ(otherTitles(), (std::vector<std::string>{"Page", WriterMarker::title(otherMac)}));
    EXPECT_EQ(files::readFile(runner.stateStore.url), state);
}

// Standing by sends no request at all when there are no own markers to remove.
TEST_F(WriterMarkerTest, StandbyWithoutOwnMarkersSendsNothing) {
    start({marker("30", otherMac, 5)});
    EXPECT_EQ(runner.claimOrYield(markers(), SyncConsent::none, *client).standbyWriter, "Laptop");
    EXPECT_TRUE(client->requests().empty());
}

// Taking over retitles the first marker in place instead of adding one, so its position and its
// date 5 are kept. This computer's own marker "31" is not removed, so the claim lists both.
TEST_F(WriterMarkerTest, TakeOverRetitlesTheFirstMarkerAndKeepsItsPlace) {
    start({marker("30", otherMac, 5), marker("31", thisMac, 6)});
    SyncConsent consent;
    consent.takeOver = true;

    SyncRunner::Claim claim = runner.claimOrYield(markers(), consent, *client);

    EXPECT_FALSE(claim.standbyWriter);
    ASSERT_EQ(applies(), 1u);
    EXPECT_EQ(client->requests(Kind::apply)[0].operations,
              (std::vector<ChromeOperation>{ChromeOperation::update("30", WriterMarker::title(thisMac), std::nullopt)}));
    EXPECT_EQ(claim.markers, (std::vector<WriterMarker>{{"30", thisMac.id, thisMac.name, 5},
                                                        {"31", thisMac.id, thisMac.name, 6}}));
    EXPECT_EQ(claim.markers, markers()) << "what the browser now holds";
}

struct ShortReply {
    const char* name;
    int completed;
    std::string text;
};

class WriterMarkerShortReplyTest : public WriterMarkerTest, public ::testing::WithParamInterface<ShortReply> {};

// The fake reply reports fewer completed operations than the one sent, and the claim must fail
// with the counts in its text.
TEST_P(WriterMarkerShortReplyTest, ATakeOverThatRanLessThanItSentFails) {
    start({marker("30", otherMac, 5)});
    SyncConsent consent;
    consent.takeOver = true;
    client->alterReply = [&](ApplyResult& result) { result.completed = GetParam().completed; };
    try {
        runner.claimOrYield(markers(), consent, *client);
        FAIL() << "no error";
    } catch (const SyncRunError& error) {
        EXPECT_EQ(error, SyncRunError::applyFailed(GetParam().text));
    }
}

// A negative completed count is reported as 0 in the message.
INSTANTIATE_TEST_SUITE_P(Cases, WriterMarkerShortReplyTest,
                         ::testing::Values(ShortReply{"NothingRan", 0, "only 0 of 1 operations ran"},
                                           ShortReply{"Negative", -3, "only 0 of 1 operations ran"}),
                         [](const auto& info) { return info.param.name; });

// The marker's node id is changed to one the browser lacks, so the browser's own failure text
// becomes the error text.
TEST_F(WriterMarkerTest, AFailureTextFailsWithThatText) {
    start({marker("30", otherMac, 5)});
    std::vector<WriterMarker> found = markers();
    found[0].nodeID = "77";  // gone from the browser since it was read
    SyncConsent consent;
    consent.takeOver = true;
    try {
        runner.claimOrYield(found, consent, *client);
        FAIL() << "no error";
    } catch (const SyncRunError& error) {
        EXPECT_EQ(error, SyncRunError::applyFailed("Can't find bookmark for id."));
    }
}

// The tree is read again before creating, so the index is 2, after "Page" and "Written", rather
// than the 1 the first read gave. The created ref is named "writer-marker".
TEST_F(WriterMarkerTest, UpkeepCreatesTheMarkerAtTheEndOfOtherBookmarks) {
    start({});
    // The run's own writes add to the root after it was first read.
    browser->apply({ChromeOperation::create("x", ChromeNodeRef::existing("2"), 1, "Written", "https://w/")});
    runner.maintainWriterMarker({}, "2", *client);
    ASSERT_EQ(applies(), 1u);
    FakeProfileClient::Request request = client->requests(Kind::apply)[0];
    EXPECT_EQ(request.operations,
              (std::vector<ChromeOperation>{ChromeOperation::create(
                  "writer-marker", ChromeNodeRef::existing("2"), 2, WriterMarker::title(thisMac))}));
    EXPECT_EQ(client->requests().front().kind, Kind::getTree);
    EXPECT_EQ(otherTitles(), (std::vector<std::string>{"Page", "Written", WriterMarker::title(thisMac)}));
    EXPECT_EQ(markers().at(0).macID, thisMac.id);
}

// When the watched root is not in the fresh tree, the creation is still sent at index 0, and its
// failure becomes a SyncRunError.
TEST_F(WriterMarkerTest, UpkeepOfARootGoneFromTheTreeAsksForTheStartAndFails) {
    start({});
    EXPECT_THROW(runner.maintainWriterMarker({}, "404", *client), SyncRunError);
    ASSERT_EQ(applies(), 1u);
    EXPECT_EQ(client->requests(Kind::apply)[0].operations[0].as<ChromeOperation::Create>()->index, 0);
}

// A marker of this computer under an old name is retitled once. The second call finds the current
// name and sends nothing.
TEST_F(WriterMarkerTest, UpkeepRetitlesAfterANameChangeOnly) {
    start({marker("30", {thisMac.id, "Old name"}, 5)});
    runner.maintainWriterMarker(markers(), "2", *client);
    ASSERT_EQ(applies(), 1u);
    EXPECT_EQ(client->requests(Kind::apply)[0].operations,
              (std::vector<ChromeOperation>{ChromeOperation::update("30", WriterMarker::title(thisMac), std::nullopt)}));
    runner.maintainWriterMarker(markers(), "2", *client);
    EXPECT_EQ(applies(), 1u) << "the same name sends nothing";
}

// This computer's first marker is kept and its later ones are removed. The other computer's marker
// between them is left alone.
TEST_F(WriterMarkerTest, UpkeepRemovesOwnDuplicatesAndLeavesOtherComputers) {
    start({marker("30", thisMac, 5), marker("31", otherMac, 6), marker("32", thisMac, 7)});
    runner.maintainWriterMarker(markers(), "2", *client);
    ASSERT_EQ(applies(), 1u);
    EXPECT_EQ(client->requests(Kind::apply)[0].operations,
              (std::vector<ChromeOperation>{ChromeOperation::remove("32", true)}));
    EXPECT_EQ(otherTitles(),
              (std::vector<std::string>{"Page", WriterMarker::title(thisMac), WriterMarker::title(otherMac)}));
}

// No watched root, or no identity for this computer, means no request at all, not even a tree
// read.
TEST_F(WriterMarkerTest, UpkeepWithoutComputerOrWatchedRootDoesNothing) {
    start({});
    runner.maintainWriterMarker({}, std::nullopt, *client);
    runner.thisMac.reset();
    runner.maintainWriterMarker({}, "2", *client);
    EXPECT_TRUE(client->requests().empty());
}

// Retitling "30" and removing duplicate "31" make two operations, so a reply of one completed
// fails with both counts.
TEST_F(WriterMarkerTest, UpkeepThatRanLessThanItSentFails) {
    start({marker("30", {thisMac.id, "Old name"}, 5), marker("31", thisMac, 6)});
    client->alterReply = [](ApplyResult& result) { result.completed = 1; };
    try {
        runner.maintainWriterMarker(markers(), "2", *client);
        FAIL() << "no error";
    } catch (const SyncRunError& error) {
        EXPECT_EQ(error.text, "only 1 of 2 operations ran");
    }
}

// An empty list sends nothing. Each non-empty call sends one apply under a new 36-character id.
TEST_F(WriterMarkerTest, ApplyNowSendsNothingForNoOperations) {
    start({});
    SyncRunner::applyNow({}, *client);
    EXPECT_TRUE(client->requests().empty());
    SyncRunner::applyNow({ChromeOperation::update("20", "Renamed", std::nullopt)}, *client);
    ASSERT_EQ(applies(), 1u);
    std::string id = client->requests(Kind::apply)[0].id;
    EXPECT_EQ(id.size(), 36u);
    SyncRunner::applyNow({ChromeOperation::update("20", "Again", std::nullopt)}, *client);
    EXPECT_NE(client->requests(Kind::apply)[1].id, id) << "a fresh id per request";
}

}  // namespace
}  // namespace quendral
