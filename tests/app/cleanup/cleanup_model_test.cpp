/*
 * Drives CleanupModel against a fake coordinator serving a sample profile tree, with scripted link
 * fetches and a fake main-thread executor. Searches and removals are coroutines that the helpers
 * start and discard. The coordinator answers them at once unless holdLoads or holdRemovals keep
 * them pending. Link checks run on threads that post back through `main`, so finishCheck pumps it
 * until the check has ended and its thread count is back to zero.
 */
#include "app/cleanup/cleanup_model.h"

#include <gtest/gtest.h>

#include "core/model/bookmark_walk.h"
#include "tests/support/cleanup/fake_cleanup_coordinator.h"
#include "tests/support/cleanup/sample_references.h"
#include "tests/support/link_check/scripted_fetch.h"
#include "tests/support/platform/fake_executor.h"
#include "tests/support/ui/widget_application.h"

namespace quendral {
namespace {

using testing::FakeCleanupCoordinator;
using testing::ScriptedFetch;
using Kind = FetchError::Kind;
using IDs = CleanupModel::IDSet;
using Checking = CleanupModel::Checking;

// The node with that id in the bar or the loose items.
BookmarkNode& nodeIn(SafariBookmarks& tree, const std::string& id) {
    // The walk covers the favorites bar and then every loose root item.
    std::vector<BookmarkNode*> tops{&tree.favoritesBar};
    for (BookmarkNode& item : tree.rootItems) tops.push_back(&item);
    BookmarkNode* found = nullptr;
    // The callback returns false once a match is recorded, and the found check keeps the first
    // match if the walk goes on.
    BookmarkWalk::trees(tops, [&](BookmarkNode& node, int) {
        if (!found && node.id == id) found = &node;
        return !found;
    });
    // An unknown id throws with that id, so a mistyped id fails the test.
    if (found == nullptr) throw std::out_of_range(id);
    return *found;
}

class CleanupModelTest : public ::testing::Test {
protected:
    CleanupModelTest() {
        sync.setReference(SyncReference::profile("Default"));
        sync.bookmarks = testing::profileSample();
        sync.mobileFolderID = testing::sampleMobileFolderID;
        testing::scriptSampleChecks(fetch);
    }

    LinkChecker checker(int concurrency) {
        LinkChecker checker(concurrency, fetch.function());
        // Replaces the checker's wait with one that returns at once, so checks never pause.
        checker.wait = [](std::chrono::milliseconds, std::stop_token) {};
        return checker;
    }

    // Starts a search and lets it end when the coordinator answers at once.
    void find() { [[maybe_unused]] QCoro::Task<> search = model.find(); }
    void removeSelected() { [[maybe_unused]] QCoro::Task<> removal = model.removeSelected(); }
    // Runs what the link check posts until it has ended and its thread is joined.
    void finishCheck() {
        // Both conditions are needed: checking() can clear before the thread is joined
        // (stopChecking does so), so waiting on it alone could leave a thread running.
        ASSERT_TRUE(main.runUntil([this] { return !model.checking() && model.checkThreads() == 0; }));
    }
    void checkAll() {
        model.checkLinks();
        finishCheck();
    }
    // Looks only in the duplicate groups, not in the broken rows.
    const CleanupItem& item(const std::string& id) {
        for (const auto& group : model.duplicates()) {
            for (const CleanupItem& copy : group) {
                if (copy.id == id) return copy;
            }
        }
        throw std::out_of_range(id);
    }

    testing::WidgetApplicationReady app;
    testing::FakeExecutor main;
    FakeCleanupCoordinator sync;
    ScriptedFetch fetch;
    // Declared after sync, fetch and main, so those exist when the model is built and outlive it
    // when the fixture is destroyed.
    CleanupModel model{sync, checker(2), main};
};

// A missing reference stops the search before any reading, and only the message is set.
TEST_F(CleanupModelTest, WithoutAReadableReferenceOnlyTheMessageChanges) {
    sync.setReference(std::nullopt);
    find();
    EXPECT_EQ(model.message(), "The reference can't be read now: check the menu.");
    EXPECT_FALSE(model.searched());
    EXPECT_FALSE(model.isReading());
    EXPECT_FALSE(model.reference());

    // After a good search, a failed one keeps the lists and ticks.
    sync.setReference(SyncReference::profile("Default"));
    find();
    IDs ticked = model.selection();
    // With no tree to read this search fails, while the earlier lists and ticks remain.
    sync.bookmarks.reset();
    find();
    EXPECT_TRUE(model.searched());
    EXPECT_EQ(model.selection(), ticked);
    EXPECT_EQ(model.duplicates().size(), 2u);
}

// In each group the first copy is kept and later ones are ticked, except a copy in the mobile
// folder, so news-phone stays unticked. One search emits selectionChanged once.
TEST_F(CleanupModelTest, GroupsTickEveryLaterCopyButThoseOnThePhone) {
    int selectionChanged = 0;
    QObject::connect(&model, &CleanupModel::selectionChanged, [&] { ++selectionChanged; });
    find();
    ASSERT_EQ(model.duplicates().size(), 2u);
    std::vector<std::string> ids;
    for (const CleanupItem& copy : model.duplicates()[0]) ids.push_back(copy.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"news-bar", "news-reading", "news-phone"}));
    EXPECT_EQ(model.duplicates()[0][2].place, CleanupItem::Place::mobile);
    EXPECT_EQ(model.selection(), (IDs{"news-reading", "weather-reading"}));
    EXPECT_EQ(model.reference(), SyncReference::profile("Default"));
    EXPECT_TRUE(model.searched());
    EXPECT_FALSE(model.isReading());
    EXPECT_EQ(selectionChanged, 1);
}

TEST_F(CleanupModelTest, ReadingIsShownAndASecondSearchMeanwhileDoesNothing) {
    // Loads stay pending until answerLoads, which keeps the model in its reading state.
    sync.holdLoads = true;
    find();
    EXPECT_TRUE(model.isReading());
    find();
    // The second find, made while reading, started no load.
    EXPECT_EQ(sync.loads, 1);
    sync.answerLoads();
    EXPECT_FALSE(model.isReading());
    EXPECT_TRUE(model.searched());
}

TEST_F(CleanupModelTest, AnUntickLastsWhileTheBookmarkKeepsItsAddress) {
    find();
    // The untick is remembered for this bookmark and survives a plain re-search.
    model.setSelected(item("news-reading"), false);
    EXPECT_EQ(model.selection(), IDs{"weather-reading"});
    find();
    EXPECT_EQ(model.selection(), IDs{"weather-reading"});

    // Edited to another spelling of the same address: still a later copy, ticked again.
    nodeIn(*sync.bookmarks, "news-reading").url = "https://NEWS.example/";
    find();
    EXPECT_EQ(model.selection(), (IDs{"news-reading", "weather-reading"}));

    // Ticking by hand forgets the untick.
    model.setSelected(item("weather-reading"), false);
    model.setSelected(item("weather-reading"), true);
    find();
    EXPECT_EQ(model.selection(), (IDs{"news-reading", "weather-reading"}));
}

TEST_F(CleanupModelTest, AHandTickLastsWhileTheBookmarkKeepsItsAddress) {
    find();
    // Hand ticks on the kept copy and on the phone copy both survive a re-search.
    model.setSelected(item("news-bar"), true);
    model.setSelected(item("news-phone"), true);
    find();
    EXPECT_EQ(model.selection(), (IDs{"news-bar", "news-phone", "news-reading", "weather-reading"}));

    // Pointing news-bar at another page drops its hand tick.
    nodeIn(*sync.bookmarks, "news-bar").url = "https://news.example/today";
    find();
    EXPECT_EQ(model.selection(), (IDs{"news-phone", "news-reading", "weather-reading"}));
}

TEST_F(CleanupModelTest, AnotherReferenceForgetsTicksUnticksAndBrokenLinks) {
    find();
    checkAll();
    ASSERT_FALSE(model.broken().empty());
    model.setSelected(item("news-reading"), false);
    model.setSelected(item("news-bar"), true);

    // The same tree read from another profile: nothing of the first stays.
    sync.setReference(SyncReference::profile("Work"));
    find();
    EXPECT_EQ(model.reference(), SyncReference::profile("Work"));
    EXPECT_TRUE(model.broken().empty());
    EXPECT_FALSE(model.linksChecked());
    EXPECT_FALSE(model.networkSuspect());
    // Ticks fall back to the defaults of the new search: the untick of news-reading and the hand
    // tick of news-bar are both gone.
    EXPECT_EQ(model.selection(), (IDs{"news-reading", "weather-reading"}));
}

TEST_F(CleanupModelTest, BrokenRowsStayWhileTheirBookmarkKeepsItsAddress) {
    find();
    checkAll();
    // Collects the ids of the broken rows in list order.
    auto brokenIDs = [this] {
        std::vector<std::string> ids;
        for (const auto& row : model.broken()) ids.push_back(row.item.id);
        return ids;
    };
    ASSERT_EQ(brokenIDs(), (std::vector<std::string>{"shop", "archive", "forum"}));

    // The title edit keeps the row and shows the new title. Changing the archive's address drops
    // its row. Statuses and linksChecked stay from the earlier check.
    nodeIn(*sync.bookmarks, "shop").title = "The corner shop";
    nodeIn(*sync.bookmarks, "archive").url = "http://archive.example/2020/";
    find();
    EXPECT_EQ(brokenIDs(), (std::vector<std::string>{"shop", "forum"}));
    EXPECT_EQ(model.broken()[0].item.title, "The corner shop");
    EXPECT_EQ(model.broken()[0].status, LinkStatus::gone(404));
    EXPECT_TRUE(model.linksChecked());
}

TEST_F(CleanupModelTest, ALinkCheckListsBrokenLinksInWalkOrderAndTicksNothing) {
    find();
    // A second bookmark of the shop, in the bar, comes first.
    sync.bookmarks->favoritesBar.children.push_back(BookmarkNode::bookmark("shop-bar", "Shop", testing::shopURL));
    find();
    IDs ticked = model.selection();
    // Records each value checking() takes while the check is under way.
    std::vector<Checking> seen;
    QObject::connect(&model, &CleanupModel::checkingChanged, [&] {
        if (model.checking()) seen.push_back(*model.checking());
    });
    checkAll();

    ASSERT_EQ(model.broken().size(), 4u);
    EXPECT_EQ(model.broken()[0].item.id, "shop-bar");
    EXPECT_EQ(model.broken()[0].status, LinkStatus::gone(404));
    EXPECT_EQ(model.broken()[1].item.id, "shop");
    EXPECT_EQ(model.broken()[1].status, LinkStatus::gone(404));
    EXPECT_EQ(model.broken()[2].item.id, "archive");
    EXPECT_EQ(model.broken()[2].status, LinkStatus::gone(410));
    EXPECT_EQ(model.broken()[3].item.id, "forum");
    EXPECT_EQ(model.broken()[3].status, LinkStatus::siteNotFound());
    EXPECT_TRUE(model.linksChecked());
    EXPECT_FALSE(model.networkSuspect());
    // A check never changes the ticks. Its first progress value, {0, 0}, comes before the total is
    // known; then there is one step per answered address.
    EXPECT_EQ(model.selection(), ticked);
    // Five distinct web addresses, each answer told in order.
    EXPECT_EQ(seen, (std::vector<Checking>{{0, 0}, {0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));
    // The shop address is held by two bookmarks but fetched once: a HEAD, then a GET.
    EXPECT_EQ(fetch.calls(testing::shopURL), (std::vector<std::string>{"HEAD", "GET"}));
}

TEST_F(CleanupModelTest, ACheckBeforeAnySearchSearchesFirst) {
    // No search has run, so the check loads the reference first.
    model.checkLinks();
    EXPECT_EQ(sync.loads, 1);
    finishCheck();
    EXPECT_TRUE(model.searched());
    // The sample holds three broken links: shop, archive and forum.
    EXPECT_EQ(model.broken().size(), 3u);
}

TEST_F(CleanupModelTest, ACheckWhoseSearchFailsEndsWithoutARequest) {
    sync.bookmarks.reset();
    sync.holdLoads = true;
    model.checkLinks();
    // While the reading is pending, the check already reports {0, 0}.
    EXPECT_EQ(model.checking(), (Checking{0, 0}));
    // A second check while one runs does nothing.
    model.checkLinks();
    EXPECT_EQ(sync.loads, 1);
    // The failed read ends the check with no thread left and no fetch made.
    sync.answerLoads();
    EXPECT_FALSE(model.checking());
    EXPECT_EQ(model.checkThreads(), 0);
    EXPECT_EQ(fetch.callCount(), 0u);
    EXPECT_FALSE(model.linksChecked());
}

TEST_F(CleanupModelTest, StoppingKeepsWhatTheCheckBeforeFound) {
    find();
    checkAll();
    std::vector<CleanupModel::BrokenLink> before = model.broken();
    // For the second check the news address now answers 404, and the archive and forum requests
    // are held, so the check stops at three of five answers.
    fetch.set(testing::newsURL, {404});
    fetch.hold(testing::archiveURL);
    fetch.hold(testing::forumURL);

    model.checkLinks();
    ASSERT_TRUE(main.runUntil([this] { return model.checking() == Checking{3, 5}; }));
    ASSERT_TRUE(fetch.waitUntilHeld(2));
    // stopChecking clears checking() at once, before the held requests end.
    model.stopChecking();
    EXPECT_FALSE(model.checking());

    // The stopped check ends its requests, reports and answers: all ignored.
    finishCheck();
    EXPECT_FALSE(model.checking());
    EXPECT_EQ(model.broken(), before);
    EXPECT_TRUE(model.linksChecked());
    // And a new check can start.
    fetch.releaseAll();
    // After release, a full check finds six broken rows: the first three, plus the three copies of
    // the news address, which now answers 404.
    checkAll();
    EXPECT_EQ(model.broken().size(), 6u);
}

// The network counts as suspect only when at least ten answers came back and more than half found
// no host or got no connection. So 6 of 10 is suspect and 5 of 10 is not. 9 of 9 is too few
// answers, 5 refused plus 5 gone is not suspect, and 11 of 20 is.
TEST_F(CleanupModelTest, NetworkLooksDownWhenMostOfTenOrMoreAnswersFindNoSite) {
    struct Case {
        int unreachable;
        int gone;
        int working;
        bool suspect;
    };
    const std::vector<Case> cases{
        {6, 0, 4, true}, {5, 0, 5, false}, {9, 0, 0, false}, {5, 5, 0, false}, {11, 0, 9, true},
    };
    for (const Case& c : cases) {
        std::vector<BookmarkNode> links;
        auto add = [&](int count, const std::string& kind, ScriptedFetch::Reply reply) {
            for (int i = 0; i < count; ++i) {
                std::string url = "https://" + kind + std::to_string(i) + ".example/";
                fetch.set(url, {reply});
                links.push_back(BookmarkNode::bookmark(kind + std::to_string(i), "", url));
            }
        };
        // Unreachable links are split between cannotFindHost and cannotConnectToHost, and both
        // kinds count; for 11 the split is 5 and 6.
        add(c.unreachable / 2, "missing", Kind::cannotFindHost);
        add(c.unreachable - c.unreachable / 2, "refusing", Kind::cannotConnectToHost);
        // 404 answers are broken but do not count as unreachable.
        add(c.gone, "gone", 404);
        add(c.working, "working", 200);
        // Each case replaces the whole tree with one bar folder holding its links.
        sync.bookmarks = SafariBookmarks(BookmarkNode::folder("bar", "", std::move(links)));
        find();
        checkAll();
        EXPECT_EQ(model.networkSuspect(), c.suspect) << c.unreachable << " of " << c.unreachable + c.gone + c.working;
        // Every unreachable or gone link is listed as broken, whether or not the network is
        // suspect.
        EXPECT_EQ(model.broken().size(), static_cast<std::size_t>(c.unreachable + c.gone));
    }
}

TEST_F(CleanupModelTest, RemovingSendsTheTickedAddressesThenSearchesThenTells) {
    find();
    model.setSelected(item("news-phone"), true);
    // A ticked row the last search no longer holds is not sent.
    model.setSelected(CleanupItem("left", "Left", "https://left.example/", CleanupItem::Place::bar, {}), true);
    // removalAnswer is the count the coordinator reports back, here 3.
    sync.removalAnswer = 3;
    sync.holdRemovals = true;
    removeSelected();

    // The map goes from each ticked bookmark's id to its address as found by the last search, and
    // it is sent with the list's reference.
    ASSERT_EQ(sync.removals.size(), 1u);
    EXPECT_EQ(sync.removals[0].chosen, (TextMap<std::string>{{"news-phone", testing::newsURL},
                                                             {"news-reading", testing::newsURL},
                                                             {"weather-reading", testing::weatherURL}}));
    EXPECT_EQ(sync.removals[0].reference, SyncReference::profile("Default"));
    EXPECT_TRUE(model.isRemoving());
    // Neither a second removal nor a search starts meanwhile.
    removeSelected();
    find();
    EXPECT_EQ(sync.removals.size(), 1u);
    EXPECT_EQ(sync.loads, 1);

    // The search after the removal fails; the removal's outcome is told last.
    sync.bookmarks.reset();
    // Answering the removal starts a new search, bringing loads to 2. That search fails, yet the
    // message still reports the removal.
    sync.answerRemovals();
    EXPECT_FALSE(model.isRemoving());
    EXPECT_EQ(sync.loads, 2);
    EXPECT_EQ(model.message(),
              "Removed 3 bookmarks from the reference. The other browsers follow at the next sync.");
}

// Both a busy refusal and a zero count are followed by a fresh search, which restores the default
// ticks; only then is the message set.
TEST_F(CleanupModelTest, ARefusedOrEmptyRemovalIsToldAfterTheListsAreRefreshed) {
    struct Case {
        std::variant<int, std::exception_ptr> answer;
        std::string message;
    };
    const std::vector<Case> cases{
        {std::make_exception_ptr(SyncCoordinator::CleanupError(SyncCoordinator::CleanupError::Kind::busy)),
         "A sync is under way: try again in a moment."},
        {0, "Removed 0 bookmarks from the reference. The other browsers follow at the next sync."},
    };
    for (const Case& c : cases) {
        find();
        sync.removalAnswer = c.answer;
        int loads = sync.loads;
        removeSelected();
        EXPECT_EQ(sync.loads, loads + 1);
        EXPECT_EQ(model.message(), c.message);
        EXPECT_FALSE(model.isRemoving());
        EXPECT_EQ(model.selection(), (IDs{"news-reading", "weather-reading"}));
    }
}

// Before any search there are no lists, and after both unticks nothing is ticked. In neither case
// does anything reach the coordinator.
TEST_F(CleanupModelTest, NothingIsRemovedWithoutTicksOrLists) {
    removeSelected();
    find();
    model.setSelected(item("news-reading"), false);
    model.setSelected(item("weather-reading"), false);
    removeSelected();
    EXPECT_TRUE(sync.removals.empty());
    EXPECT_FALSE(model.isRemoving());
}

// The model sits in a unique_ptr so tests can destroy it mid-work. Its checker keeps the real
// wait, and only the news address is scripted.
struct CleanupModelLifetime : ::testing::Test {
    CleanupModelLifetime() {
        sync.setReference(SyncReference::profile("Default"));
        sync.bookmarks = testing::profileSample();
    }
    testing::WidgetApplicationReady app;
    testing::FakeExecutor main;
    FakeCleanupCoordinator sync;
    ScriptedFetch fetch{{{testing::newsURL, {200}}}};
    std::unique_ptr<CleanupModel> model = std::make_unique<CleanupModel>(sync, LinkChecker(8, fetch.function()), main);
};

TEST_F(CleanupModelLifetime, GoingAwayStopsAndJoinsTheCheck) {
    fetch.hold(testing::newsURL);
    model->checkLinks();
    ASSERT_TRUE(fetch.waitUntilHeld(1));
    // Destroying the model stops the check and joins its thread, which ends the held request.
    model.reset();
    EXPECT_EQ(fetch.heldCount(), 0u);
    // What the thread posted before it ended finds no model.
    EXPECT_GT(main.runAll(), 0u);
}

TEST_F(CleanupModelLifetime, ASearchOrRemovalEndingAfterTheModelWentChangesNothing) {
    // This first search completes at once; the removal after it stays pending.
    [[maybe_unused]] QCoro::Task<> search = model->find();
    sync.holdRemovals = true;
    [[maybe_unused]] QCoro::Task<> removal = model->removeSelected();
    sync.holdLoads = true;
    [[maybe_unused]] QCoro::Task<> again = model->find();
    ASSERT_EQ(sync.heldRemovals(), 1u);
    ASSERT_EQ(sync.heldLoads(), 0u);  // no search while removing
    // Both pending operations finish after the model is gone, and only the single recorded removal
    // remains.
    model.reset();
    sync.answerRemovals();
    sync.answerLoads();
    EXPECT_EQ(sync.removals.size(), 1u);
}

}  // namespace
}  // namespace quendral
