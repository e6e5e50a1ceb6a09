/*
 * Tests SyncCoordinator's static helpers and its reference loading. The helpers covered are date
 * formatting, version parsing and comparison, and error sentences. The tests also cover the
 * per-computer identity stored under "macID", and loadReference for Safari and profile references.
 * A final test checks that the coordinator's own run reads the reference only when there are
 * targets. CoordinatorTestbed supplies fake defaults, a controllable clock and a fake hub server
 * whose sent messages can be answered by hand.
 */
#include "app/coordination/sync_coordinator.h"

#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

#include "core/running/sync_run_error.h"
#include "tests/support/coordination/coordinator_testbed.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;
using ReferenceStatus = SyncCoordinator::ReferenceStatus;

// The default locale is switched to C only around formatDate and restored before asserting, so
// later tests keep their locale. The expected text is built by Qt from the same instant in local
// time, with hours and minutes but no seconds.
TEST(FormatDateTest, TheCLocaleGivesHoursAndMinutesWithoutSeconds) {
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    Date date = *dates::parseISO8601("2025-03-14T09:15:02Z");
    std::string formatted = SyncCoordinator::formatDate(date);
    QLocale::setDefault(before);
    QDateTime local = QDateTime::fromSecsSinceEpoch(std::chrono::system_clock::to_time_t(date)).toLocalTime();
    EXPECT_EQ(formatted, QLocale::c().toString(local, QStringLiteral("MMM d, yyyy, HH:mm")).toStdString());
}

// Stored "macID" and computer names over two calls -> the identities.
struct IdentityCase {
    std::string name;
    std::optional<std::string> stored;
    std::string firstName;
    std::string secondName;
    bool newID;  // a fresh id replaces what was stored
    // The name read by each call; an empty computer name reads as "Mac".
    std::string expectedFirstName;
    std::string expectedSecondName;
};

void PrintTo(const IdentityCase& c, std::ostream* out) {
    *out << c.name;
}

class IdentityTest : public ::testing::TestWithParam<IdentityCase> {
protected:
    testing::CoordinatorTestbed bed;
};

// thisMac is called twice with the computer name changed in between. The id must stay the same
// while the name is read again.
TEST_P(IdentityTest, KeepsOneWellFormedIDAndReadsTheNameEachTime) {
    const IdentityCase& c = GetParam();
    if (c.stored) bed.defaults().setString("macID", *c.stored);
    SyncCoordinator& sync = bed.start();
    bed.computerName = c.firstName;
    MacIdentity first = sync.thisMac();
    bed.computerName = c.secondName;
    MacIdentity second = sync.thisMac();

    EXPECT_EQ(first.id, second.id);
    EXPECT_EQ(first.name, c.expectedFirstName);
    EXPECT_EQ(second.name, c.expectedSecondName);
    // The id in use is written back under "macID", whether kept or freshly made.
    EXPECT_EQ(bed.defaults().string("macID"), first.id);
    // A valid id is exactly 8 lowercase hex characters; anything else is replaced.
    EXPECT_EQ(first.id.size(), 8u);
    EXPECT_EQ(first.id.find_first_not_of("0123456789abcdef"), std::string::npos);
    if (c.newID) {
        EXPECT_NE(first.id, c.stored.value_or(""));
    } else {
        EXPECT_EQ(first.id, *c.stored);
    }
    // Neither keeping nor replacing the id writes a log line.
    EXPECT_TRUE(bed.log.lines.empty());
}

// Uppercase, 3-character and 9-character stored ids are replaced. A well-formed one is kept, and
// the empty name gives "Mac" only for the first call.
INSTANTIATE_TEST_SUITE_P(
    Table, IdentityTest,
    ::testing::Values(IdentityCase{"none", std::nullopt, "Office", "Office", true, "Office", "Office"},
                      IdentityCase{"stored", "0a1b2c3d", "Office", "Attic", false, "Office", "Attic"},
                      IdentityCase{"upperCase", "ABCDEF12", "Office", "Office", true, "Office", "Office"},
                      IdentityCase{"tooShort", "xyz", "Office", "Office", true, "Office", "Office"},
                      IdentityCase{"tooLong", "0a1b2c3d4", "Office", "Office", true, "Office", "Office"},
                      IdentityCase{"emptyName", "0a1b2c3d", "", "Attic", false, "Mac", "Attic"}),
    [](const auto& info) { return info.param.name; });

// An integer stored under "macID" is replaced by a string id.
TEST(IdentityTypeTest, AnIDOfAnotherTypeIsReplaced) {
    testing::CoordinatorTestbed bed;
    bed.defaults().setInteger("macID", 12345678);
    MacIdentity identity = bed.start().thisMac();
    EXPECT_EQ(bed.defaults().string("macID"), identity.id);
}

// Version a, version b -> whether a is older.
struct VersionCase {
    std::string a;
    std::string b;
    bool older;
};

// compareVersions(a, b) is true when a is older. Parts compare as numbers, and missing parts count
// as zero, so "0.6" equals "0.6.0". A part that is not a number reads as 0: "2b" is [0], older
// than "1", and the overflowing 20-digit part is also older than "1". A sign is allowed: "+1"
// equals "1", and "-1" is older than "0".
TEST(VersionTest, ComparesNumberByNumber) {
    for (const VersionCase& c : std::vector<VersionCase>{
             {"0.5.99", "0.6.0", true},
             {"0.6", "0.6.0", false},
             {"0.6.0", "0.6", false},
             {"1.0.0.0", "1", false},
             {"0.7.9", "0.8.0", true},
             {"0.8", "0.8.0", false},
             {"?", "0.6.0", true},
             {"", "0.6.0", true},
             {"1.x", "1.0.1", true},
             {"1.x", "1.0", false},
             {"1..2", "1.2", false},
             {"2b", "1", true},
             {"10.0", "9.9", false},
             {"+1", "1", false},
             {"-1", "0", true},
             {"99999999999999999999", "1", true},
             {"1.2.3", "1.2.3", false},
         }) {
        EXPECT_EQ(SyncCoordinator::compareVersions(c.a, c.b), c.older) << c.a << " < " << c.b;
    }
}

// Empty pieces between dots are dropped. A piece parses only if it is an optional sign followed by
// digits that fit in int64. Anything else reads 0, including "beta", "2b", a lone "+", "++3", and
// 9223372036854775808, which is one past the int64 maximum.
TEST(VersionTest, PartsDropEmptyPiecesAndReadTheRestAsZero) {
    using Parts = std::vector<std::int64_t>;
    EXPECT_EQ(SyncCoordinator::versionParts("1..2"), (Parts{1, 2}));
    EXPECT_EQ(SyncCoordinator::versionParts(""), Parts{});
    EXPECT_EQ(SyncCoordinator::versionParts(".."), Parts{});
    EXPECT_EQ(SyncCoordinator::versionParts("+1.-2.beta.2b.+.++3"), (Parts{1, -2, 0, 0, 0, 0}));
    EXPECT_EQ(SyncCoordinator::versionParts("9223372036854775807.9223372036854775808"),
              (Parts{9223372036854775807, 0}));
}

// Each error type maps to one sentence. Disconnected and profileNotConnected share a sentence, as
// do the two Safari identifier errors. A state error with a path puts "path: " before its detail.
// The "%1" in the extension's message is kept literally, and any other exception gives its what()
// text.
TEST(ErrorMessageTest, OneSentencePerError) {
    using Request = ChromeRequestError::Kind;
    struct Case {
        std::exception_ptr error;
        std::string sentence;
    };
    auto of = [](auto error) { return std::make_exception_ptr(error); };
    for (const Case& c : std::vector<Case>{
             {of(ChromeRequestError(Request::profileNotConnected)), "The profile disconnected during the sync"},
             {of(ChromeRequestError(Request::disconnected)), "The profile disconnected during the sync"},
             {of(ChromeRequestError(Request::timeout)), "The browser didn't answer in time"},
             {of(ChromeRequestError(Request::unexpectedReply)), "Unexpected reply from the extension"},
             {of(ChromeRequestError(Request::messageTooLarge)), "A bookmark is too large to send to the browser"},
             {of(ChromeRequestError::extensionFailed("no %1 tree")),
              "The Quendral extension stopped with an error: no %1 tree"},
             {of(SyncRunError::stateFailed(SyncStateError(SyncStateError::Kind::unreadable, "unknown format"))),
              "Quendral's saved state can't be read (unknown format). Nothing is synced until it can be read."},
             {of(SyncRunError::stateFailed(SyncStateError(SyncStateError::Kind::writeFailed, "Disk full"))),
              "Can't save Quendral's state: Disk full"},
             // The journal beside the state, named when it is at fault.
             {of(SyncRunError::stateFailed(SyncStateError(SyncStateError::Kind::unreadable,
                                                          "Resource temporarily unavailable", "/s/state.json.journal"))),
              "Quendral's saved state can't be read (/s/state.json.journal: Resource temporarily unavailable). "
              "Nothing is synced until it can be read."},
             {of(SyncRunError::stateFailed(
                  SyncStateError(SyncStateError::Kind::writeFailed, "Disk full", "/s/state.json.journal"))),
              "Can't save Quendral's state: /s/state.json.journal: Disk full"},
             {of(SyncRunError::planningFailed(SyncPlanningError::missingChromeFolder(ChromeFolderType::other))),
              "A browser folder is missing: other"},
             {of(SyncRunError::planningFailed(SyncPlanningError::missingChromeFolder(ChromeFolderType::bookmarksBar))),
              "A browser folder is missing: bookmarks-bar"},
             {of(SyncRunError::planningFailed(SyncPlanningError::duplicateSafariIdentifier("x"))),
              "Some bookmarks of the reference have no unique identifier. Nothing is synced until each has one."},
             {of(SyncRunError::planningFailed(SyncPlanningError::missingSafariIdentifier())),
              "Some bookmarks of the reference have no unique identifier. Nothing is synced until each has one."},
             {of(SyncRunError::planningFailed(SyncPlanningError::duplicateChromeIdentifier("1"))),
              "Some bookmarks in the browser have no unique identifier, so nothing was changed."},
             {of(SyncRunError::backupFailed(BackupError(BackupError::Kind::writeFailed, "Read-only file system"))),
              "Can't save the backup, so nothing was changed: Read-only file system"},
             {of(SyncRunError::applyFailed("Can't find parent")),
              "The browser stopped a change: Can't find parent. What was done is kept; the next sync continues."},
             {of(std::runtime_error("something else")), "something else"},
         }) {
        EXPECT_EQ(SyncCoordinator::errorMessage(c.error), c.sentence);
    }
}

// result has two layers: the outer one is empty until loadReference completes, and the inner one
// is empty when no reference was loaded.
class LoadReferenceTest : public ::testing::Test {
protected:
    testing::CoordinatorTestbed bed;
    std::optional<std::optional<SyncCoordinator::LoadedReference>> result;

    // The coroutine runs as far as it can at once, so result is set before load returns unless a
    // reply is awaited.
    QCoro::Task<> load() {
        QCoro::Task<std::optional<SyncCoordinator::LoadedReference>> loading = bed.coordinator->loadReference();
        result = co_await loading;
    }

    // The getTree request sent last, answered with `reply` (its id added).
    void answer(nlohmann::json reply) {
        // A getTree request must already have been sent. The reply copies its id so the server
        // hands it to the waiting request.
        std::vector<testing::FakeHubServer::Sent> asked = bed.bed.server->sentOfType("getTree");
        ASSERT_FALSE(asked.empty());
        reply["id"] = asked.back().message["id"];
        bed.bed.receive(asked.back().connection, reply);
    }

    // Builds a root folder whose title and folderType are both type, for example root("2",
    // "other").
    static nlohmann::json root(std::string id, std::string type, nlohmann::json children = nlohmann::json::array()) {
        return {{"id", id}, {"title", type}, {"folderType", type}, {"children", children}};
    }
    static nlohmann::json tree(nlohmann::json roots) {
        return {{"type", "tree"}, {"tree", {{"roots", roots}}}};
    }
};

// Choosing and then clearing the reference leaves it notChosen, and loading finishes at once with
// nothing.
TEST_F(LoadReferenceTest, NoReference) {
    SyncCoordinator& sync = bed.start();
    sync.setReference(SyncReference::safari());
    sync.setReference(std::nullopt);
    [[maybe_unused]] QCoro::Task<> task = load();
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_EQ(sync.referenceStatus(), ReferenceStatus::notChosen());
}

TEST_F(LoadReferenceTest, SafariReadableOrNot) {
    bed.defaults().setStringList("syncTargets", {});
    bed.defaults().setString("syncReference", "safari");
    SyncCoordinator& sync = bed.start();
    // Seeds a mobile folder id so the test can see what loading does with it.
    sync.lastReferenceMobileFolderID = "m";
    // With no loadSafari stub the bookmarks can't be read, which gives needsSafari and clears the
    // mobile folder id.
    [[maybe_unused]] QCoro::Task<> unreadable = load();
    EXPECT_FALSE(*result);
    EXPECT_EQ(sync.referenceStatus(), ReferenceStatus::needsSafari());
    EXPECT_FALSE(sync.lastReferenceMobileFolderID);

    SafariBookmarks bookmarks(BookmarkNode::folder("bar", "Favorites", {BookmarkNode::bookmark("1", "A", "https://a/")}));
    sync.loadSafari = [&] { return std::optional(bookmarks); };
    [[maybe_unused]] QCoro::Task<> readable = load();
    ASSERT_TRUE(*result);
    EXPECT_EQ((*result)->bookmarks, bookmarks);
    EXPECT_EQ((*result)->reference, SyncReference::safari());
    EXPECT_EQ(sync.referenceStatus(), ReferenceStatus::ready());
    EXPECT_EQ(bed.otherLines(), (std::vector<std::string>{"Reference: needsSafari", "Reference: ready"}));
}

// A profile reference that is not connected gives offline and keeps the mobile folder id, unlike
// the unreadable Safari case.
TEST_F(LoadReferenceTest, ProfileOfflineOrOutdated) {
    bed.defaults().setStringList("syncTargets", {});
    bed.defaults().setString("syncReference", "profile:R");
    SyncCoordinator& sync = bed.start();
    sync.lastReferenceMobileFolderID = "m";
    [[maybe_unused]] QCoro::Task<> offline = load();
    EXPECT_FALSE(*result);
    EXPECT_EQ(sync.referenceStatus(), ReferenceStatus::offline());
    EXPECT_EQ(sync.lastReferenceMobileFolderID, "m");

    // Once R connects reporting 0.7.9, loading fails with the version sentence before any getTree
    // is sent.
    bed.bed.hello("c1", "R", Browser::withID("vivaldi"), "0.7.9");
    result.reset();
    [[maybe_unused]] QCoro::Task<> outdated = load();
    EXPECT_FALSE(*result);
    EXPECT_EQ(sync.referenceStatus(),
              ReferenceStatus::failed("The Quendral extension in the reference profile is version 0.7.9: reload it "
                                      "from the browser's Extensions page"));
    EXPECT_TRUE(bed.bed.server->sentOfType("getTree").empty());
}

// The reference is switched to Safari while the tree is awaited. The result still names profile R,
// and the mobile folder id comes from the reply's tree.
TEST_F(LoadReferenceTest, ProfileTreeReadWhileTheReferenceChanges) {
    bed.defaults().setStringList("syncTargets", {});
    bed.defaults().setString("syncReference", "profile:R");
    SyncCoordinator& sync = bed.start();
    bed.bed.hello("c1", "R", nullptr, "0.6");
    [[maybe_unused]] QCoro::Task<> task = load();
    EXPECT_FALSE(result) << "waits for the tree";
    sync.setReference(SyncReference::safari());
    nlohmann::json reply = tree({root("1", "bookmarks-bar", {{{"id", "5"}, {"title", "A"}, {"url", "https://a/"}}}),
                                 root("2", "other"),
                                 root("3", "mobile", {{{"id", "6"}, {"title", "M"}, {"url", "https://m/"}}})});
    answer(reply);
    ASSERT_TRUE(result);
    ASSERT_TRUE(*result);
    EXPECT_EQ((*result)->reference, SyncReference::profile("R")) << "the reference loading began with";
    EXPECT_EQ((*result)->bookmarks.favoritesBar.children.size(), 1u);
    std::optional<std::string> mobile = SafariBookmarks::mobileFolderID(ChromeBookmarks::fromJson(reply["tree"]));
    ASSERT_TRUE(mobile);
    EXPECT_EQ(sync.lastReferenceMobileFolderID, mobile);
    EXPECT_EQ(sync.referenceStatus(), ReferenceStatus::ready());
}

// Three failures in turn: no reply within 60 seconds, an error reply, and a tree without an
// "other" root.
TEST_F(LoadReferenceTest, ProfileTreeFailures) {
    bed.defaults().setStringList("syncTargets", {});
    bed.defaults().setString("syncReference", "profile:R");
    SyncCoordinator& sync = bed.start();
    bed.bed.hello("c1", "R");

    [[maybe_unused]] QCoro::Task<> timedOut = load();
    bed.bed.clock.advance(60s);
    bed.settle();
    EXPECT_FALSE(*result);
    EXPECT_EQ(sync.referenceStatus(), ReferenceStatus::failed("The browser didn't answer in time"));

    result.reset();
    [[maybe_unused]] QCoro::Task<> refused = load();
    answer({{"type", "error"}, {"message", "busy"}});
    EXPECT_EQ(sync.referenceStatus(), ReferenceStatus::failed("The Quendral extension stopped with an error: busy"));

    result.reset();
    // Cleared so the next assertion shows the id was taken from this reply.
    sync.lastReferenceMobileFolderID.reset();
    [[maybe_unused]] QCoro::Task<> noOther = load();
    answer(tree({root("1", "bookmarks-bar"), root("3", "mobile", {{{"id", "6"}, {"title", "M"}, {"url", "https://m/"}}})}));
    EXPECT_FALSE(*result);
    EXPECT_TRUE(sync.lastReferenceMobileFolderID) << "taken from the tree before its roots are checked";
    EXPECT_EQ(sync.referenceStatus(),
              ReferenceStatus::failed("The reference profile has no bookmarks bar or Other bookmarks folder"));
}

// stubRuns is false, so the coordinator's own run body reads the reference.
TEST(OwnRunTest, ReadsTheReferenceOnlyWhenThereAreTargets) {
    testing::CoordinatorTestbed bed;
    bed.stubRuns = false;
    bed.defaults().setStringList("syncTargets", {});
    bed.defaults().setString("syncReference", "safari");
    SyncCoordinator& sync = bed.start();
    int reads = 0;
    sync.loadSafari = [&] {
        ++reads;
        return std::optional<SafariBookmarks>();
    };
    // With no targets the run never calls loadSafari and leaves the status at ready.
    sync.requestSync("refresh");
    bed.settleAll();
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(sync.referenceStatus(), ReferenceStatus::ready()) << "kept when there are no targets";

    // Setting a target is enough to start a run, which reads the reference once and finds it
    // unreadable.
    sync.setTargets({"A"});
    bed.settleAll();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(sync.referenceStatus(), ReferenceStatus::needsSafari());
    EXPECT_FALSE(sync.isBusy());
    EXPECT_FALSE(sync.running());
}

}  // namespace
}  // namespace quendral
