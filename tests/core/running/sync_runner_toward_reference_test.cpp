// The push of a two-way target's own changes into a reference profile, with a
// one-way target beside it: what the push writes, what it keeps of the links,
// when it waits, and what the targets' own syncs make of it afterwards.

#include <gtest/gtest.h>

#include "core/model/sync_state_store.h"
#include "core/support/atomic_file.h"
#include "tests/support/planning_fixtures.h"
#include "tests/support/two_way_world.h"

namespace quendral::testing {
namespace {

using Kind = FakeProfileClient::Kind;
using Reason = ConfirmationRequest::Reason;
using Outcome = TowardReferenceOutcome;

const std::string T = "Two-way";
const std::string U = "One-way";

ChromeBookmarks referenceProfile() {
    return profile({B("500", "News", "https://news.test/"),
                    F("501", "Work", {B("502", "Mail", "https://mail.test/"), B("503", "Docs", "https://docs.test/"),
                                      B("504", "Wiki", "https://wiki.test/")}),
                    B("505", "Shop", "https://shop.test/")},
                   {F("506", "Reading", {B("507", "Essay", "https://essay.test/"), B("508", "Poem", "https://poem.test/")}),
                    B("509", "Bank", "https://bank.test/")});
}

// The bookmarks-bar or Other root of a tree.
const BookmarkNode& rootOf(const ChromeBookmarks& tree, ChromeFolderType type) {
    return tree.root(type)->folder;
}

// How many nodes of the tree carry this title (and this URL, when given).
int count(const ChromeBookmarks& tree, const std::string& title, const std::optional<std::string>& url = std::nullopt) {
    int found = 0;
    for (const auto& [id, node] : nodesByID(tree)) {
        if (node->title == title && (!url || node->url == url)) ++found;
    }
    return found;
}

// The id of the node with this title (the first met).
std::string idOf(const ChromeBookmarks& tree, const std::string& title) {
    for (const auto& [id, node] : nodesByID(tree)) {
        if (node->title == title) return id;
    }
    ADD_FAILURE() << "no " << title;
    return "";
}

// Both synced roots of a target hold what the reference's hold, by title and URL, in order.
std::string difference(const BookmarkNode& want, const BookmarkNode& have, const std::string& where) {
    if (want.children.size() != have.children.size()) {
        return where + ": " + std::to_string(have.children.size()) + " items instead of " +
               std::to_string(want.children.size());
    }
    for (std::size_t i = 0; i < want.children.size(); ++i) {
        const BookmarkNode& a = want.children[i];
        const BookmarkNode& b = have.children[i];
        std::string here = where + "/" + a.title;
        if (a.title != b.title || a.url != b.url) return here + ": found " + b.title;
        std::string inner = difference(a, b, here);
        if (!inner.empty()) return inner;
    }
    return "";
}

std::string difference(const ChromeBookmarks& reference, const ChromeBookmarks& target) {
    std::string bar = difference(rootOf(reference, ChromeFolderType::bookmarksBar),
                                 rootOf(target, ChromeFolderType::bookmarksBar), "bar");
    if (!bar.empty()) return bar;
    return difference(rootOf(reference, ChromeFolderType::other), rootOf(target, ChromeFolderType::other), "other");
}

class PushScenarioTest : public ::testing::Test {
protected:
    TwoWayWorld world{referenceProfile()};

    void SetUp() override {
        world.addTarget(T, FakeBrowser::emptyProfile(), true);
        world.addTarget(U, FakeBrowser::emptyProfile(), false);
        ASSERT_TRUE(world.runConfirmed(T).outcome.as<SyncOutcome::Applied>());
        ASSERT_TRUE(world.runConfirmed(U).outcome.as<SyncOutcome::Applied>());
    }

    FakeBrowser& target() { return world.browser(T); }
    FakeBrowser& reference() { return world.browser(TwoWayWorld::referenceID); }
};

TEST_F(PushScenarioTest, AFolderAddedInTheTwoWayTargetReachesTheReferenceOnceAndThenTheOtherTarget) {
    target().apply({ChromeOperation::create("f", ChromeNodeRef::existing("1"), 1, "Trips"),
                    ChromeOperation::create("b1", ChromeNodeRef::created("f"), 0, "Flights", "https://flights.test/"),
                    ChromeOperation::create("b2", ChromeNodeRef::created("f"), 1, "Hotels", "https://hotels.test/"),
                    ChromeOperation::create("b3", ChromeNodeRef::created("f"), 2, "Trains", "https://trains.test/")});
    std::string stateBefore = files::readFile(world.stateFile());

    Outcome asked = world.push(T);
    const auto* waiting = asked.as<Outcome::NeedsConfirmation>();
    ASSERT_TRUE(waiting) << ::testing::PrintToString(asked);
    EXPECT_EQ(waiting->request.reason, Reason::twoWayStart);
    EXPECT_TRUE(waiting->request.towardReference);
    EXPECT_EQ(waiting->request.summary, (SyncSummary{4, 0, 0, 0}));
    EXPECT_EQ(files::readFile(world.stateFile()), stateBefore) << "nothing saved";
    EXPECT_TRUE(world.backups(TwoWayWorld::referenceID).empty());
    EXPECT_TRUE(world.lastReferenceClient()->requests(Kind::apply).empty());

    Outcome applied = world.push(T, SyncConsent::confirming(waiting->request, false));
    EXPECT_EQ(applied, Outcome::applied(SyncSummary{4, 0, 0, 0}));
    ChromeBookmarks r = reference().tree();
    EXPECT_EQ(count(r, "Trips"), 1);
    EXPECT_EQ(count(r, "Hotels", "https://hotels.test/"), 1);
    EXPECT_EQ(difference(r, target().tree()), "");
    EXPECT_TRUE(world.stored(T)->twoWay);
    EXPECT_TRUE(world.lastTargetClient().requests(Kind::apply).empty()) << "the target is only read";

    SyncResult own = world.run(T);
    EXPECT_EQ(own.outcome, SyncOutcome::upToDate());
    EXPECT_TRUE(world.lastTargetClient().requests(Kind::apply).empty());

    SyncResult other = world.run(U);
    EXPECT_EQ(other.outcome, SyncOutcome::applied(SyncSummary{4, 0, 0, 0}));
    EXPECT_EQ(difference(r, world.browser(U).tree()), "");

    EXPECT_EQ(world.push(T), Outcome::unchanged());
}

TEST_F(PushScenarioTest, EditsOfTheTargetAndOfTheReferenceBothStandAndEveryProfileEndsEqual) {
    ChromeBookmarks t = target().tree();
    target().apply({ChromeOperation::update(idOf(t, "Mail"), "Email", std::nullopt),
                    ChromeOperation::move(idOf(t, "Shop"), ChromeNodeRef::existing(idOf(t, "Work")), 0),
                    ChromeOperation::remove(idOf(t, "Essay"), false),
                    ChromeOperation::create("n", ChromeNodeRef::existing(idOf(t, "Reading")), 1, "Novel",
                                            "https://novel.test/")});
    reference().apply({ChromeOperation::update("503", "Documents", std::nullopt)});

    Outcome pushed = world.pushConfirmed(T);
    EXPECT_EQ(pushed, Outcome::applied(SyncSummary{1, 1, 1, 1}));
    ChromeBookmarks r = reference().tree();
    EXPECT_EQ(count(r, "Email"), 1);
    EXPECT_EQ(count(r, "Mail"), 0);
    EXPECT_EQ(count(r, "Documents"), 1) << "the reference's own edit stands";
    EXPECT_EQ(count(r, "Essay"), 0);
    EXPECT_EQ(count(r, "Novel"), 1);
    EXPECT_EQ(rootOf(r, ChromeFolderType::bookmarksBar).children[1].children[0].title, "Shop");

    EXPECT_EQ(world.run(T).outcome, SyncOutcome::applied(SyncSummary{0, 1, 0, 0})) << "the reference's edit";
    EXPECT_EQ(world.run(U).outcome, SyncOutcome::applied(SyncSummary{1, 2, 1, 1}));
    EXPECT_EQ(difference(r, target().tree()), "");
    EXPECT_EQ(difference(r, world.browser(U).tree()), "");

    EXPECT_EQ(world.push(T), Outcome::unchanged());
    EXPECT_EQ(world.run(T).outcome, SyncOutcome::upToDate());
    EXPECT_EQ(world.run(U).outcome, SyncOutcome::upToDate());
}

TEST_F(PushScenarioTest, APushReadsTheReferenceThenTheTargetAndBacksUpTheReferenceAlone) {
    ChromeBookmarks before = reference().tree();
    target().apply({ChromeOperation::create("x", ChromeNodeRef::existing("2"), 0, "Maps", "https://maps.test/")});
    ASSERT_TRUE(world.push(T).as<Outcome::NeedsConfirmation>());
    std::vector<Kind> referenceKinds, targetKinds;
    for (const auto& request : world.lastReferenceClient()->requests()) referenceKinds.push_back(request.kind);
    for (const auto& request : world.lastTargetClient().requests()) targetKinds.push_back(request.kind);
    EXPECT_EQ(referenceKinds, (std::vector<Kind>{Kind::getTree}));
    EXPECT_EQ(targetKinds, (std::vector<Kind>{Kind::getTree}));

    ASSERT_TRUE(world.pushConfirmed(T).as<Outcome::Applied>());
    std::vector<std::filesystem::path> backups = world.backups(TwoWayWorld::referenceID);
    ASSERT_EQ(backups.size(), 1u);
    BackupStore store(world.backupFolder());
    EXPECT_EQ(store.load(backups[0]), before);
    EXPECT_FALSE(store.safariBackup(backups[0])) << "no companion";
    EXPECT_TRUE(world.backups(T).size() == 1u) << "only the target's own first sync backed it up";
}

}  // namespace
}  // namespace quendral::testing
