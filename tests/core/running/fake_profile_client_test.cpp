/*
 * Tests the fake browser-profile client that other tests drive instead of a real browser. Each
 * call is logged in order as a Request, and canonical forms come from the URL function given to
 * FakeBrowser. Apply results are kept in the browser by apply id until forgetResults. Switches on
 * the client (busy, alterReply, cutNextApply, beforeRequest, afterRequest) let a test lose a
 * request, lose a reply, alter what the caller sees or stop an apply partway.
 */
#include "tests/support/fake_profile_client.h"

#include <gtest/gtest.h>

#include "tests/support/planning_fixtures.h"

namespace quendral::testing {
namespace {

using Op = ChromeOperation;
using Ref = ChromeNodeRef;

class FakeProfileClientTest : public ::testing::Test {
protected:
    FakeBrowser browser{profile({B("4", "a", "https://a.test/")}), testCanonicalURL};
    FakeProfileClient client{browser};
};

TEST_F(FakeProfileClientTest, LogsEveryRequestInOrder) {
    client.getTree();
    client.canonicalize({"HTTPS://A.test", "nothing"});
    // The apply id "A1" passed here is the id that getApplyResult later looks up.
    client.apply({Op::create("r", Ref::existing("1"), 0, "x")}, {}, "A1");
    client.getApplyResult("A1");
    ASSERT_EQ(client.requests().size(), 4u);
    EXPECT_EQ(client.requests()[1].urls, (std::vector<std::string>{"HTTPS://A.test", "nothing"}));
    EXPECT_EQ(client.requests()[2].id, "A1");
    EXPECT_EQ(client.requests()[2].operations.size(), 1u);
    // The Kind overload filters the log to one kind, so index 0 is the single getApplyResult call
    // even though it was the fourth request overall.
    EXPECT_EQ(client.requests(FakeProfileClient::Kind::getApplyResult).at(0).id, "A1");
}

TEST_F(FakeProfileClientTest, AnswersCanonicalFormsAndNullsForInvalidURLs) {
    auto forms = client.canonicalize({"HTTPS://A.test", "nothing"});
    EXPECT_EQ(forms.at("HTTPS://A.test"), "https://a.test/");
    EXPECT_EQ(forms.at("nothing"), std::nullopt);
}

TEST_F(FakeProfileClientTest, KeepsResultsByApplyIdUntilTheBrowserRestarts) {
    ApplyResult applied = client.apply({Op::create("r", Ref::existing("1"), 0, "x")}, {}, "A1");
    EXPECT_EQ(client.getApplyResult("A1"), applied);
    EXPECT_EQ(client.getApplyResult("A2"), std::nullopt);
    // While busy is set, getApplyResult answers nullopt even for an id the browser knows.
    client.busy = true;
    EXPECT_EQ(client.getApplyResult("A1"), std::nullopt);
    client.busy = false;
    // forgetResults stands for a browser restart: every stored apply result is dropped.
    browser.forgetResults();
    EXPECT_EQ(client.getApplyResult("A1"), std::nullopt);
}

// With failure, canonicalize still returns the URL as its own form, but an apply stops at the
// operation that writes it. With emptyURL, the write succeeds and the URL is stored as "".
TEST_F(FakeProfileClientTest, RefusesAURLByFailureOrByAnEmptyWrittenURL) {
    browser.refuseURL("https://failing.test/", FakeBrowser::Refusal::failure);
    browser.refuseURL("https://emptied.test/", FakeBrowser::Refusal::emptyURL);
    EXPECT_EQ(client.canonicalize({"https://failing.test/"}).at("https://failing.test/"), "https://failing.test/");
    ApplyResult failed = client.apply({Op::create("r1", Ref::existing("1"), 0, "ok", "https://ok.test/"),
                                       Op::create("r2", Ref::existing("1"), 0, "no", "https://failing.test/")},
                                      {}, "A1");
    // completed counts only the operations before the refused one: r1 ran, r2 failed, so 1.
    EXPECT_EQ(failed.completed, 1);
    EXPECT_EQ(failed.failure, "Invalid URL.");
    ApplyResult emptied = client.apply({Op::update("4", std::nullopt, "https://emptied.test/")}, {}, "A2");
    EXPECT_EQ(emptied.completed, 1);
    EXPECT_EQ(emptied.written.at("4").url, "");
}

TEST_F(FakeProfileClientTest, StoresTitlesAndURLsInItsOwnForms) {
    browser.storeTitlesAs([](const std::string& title) { return title.substr(0, 3); });
    browser.storeURLsAs([](const std::string& url) { return url + "#kept"; });
    ApplyResult applied =
        client.apply({Op::create("r", Ref::existing("2"), 0, "Long title", "HTTPS://B.test")}, {}, "A1");
    const std::string& id = applied.created.at("r");
    // dateAdded is set by the fake, so it is compared with itself and only title and URL are
    // checked.
    EXPECT_EQ(applied.written.at(id), (WrittenNode{"Lon", "https://b.test/#kept", applied.written.at(id).dateAdded}));
    // The bookmark was created under existing node "2", which the tree returns as roots[1].
    BookmarkNode stored = client.getTree().roots[1].folder.children.at(0);
    EXPECT_EQ(stored.title, "Lon");
    EXPECT_EQ(stored.url, "https://b.test/#kept");
}

TEST_F(FakeProfileClientTest, SwitchesCutRequestsAndChangeReplies) {
    // alterReply edits only the reply returned to the caller. The browser's stored result for the
    // same id keeps the true count.
    client.alterReply = [](ApplyResult& result) { result.completed = -1; };
    EXPECT_EQ(client.apply({Op::update("4", "b", std::nullopt)}, {}, "A1").completed, -1);
    EXPECT_EQ(client.getApplyResult("A1")->completed, 1) << "the browser kept what really ran";
    client.alterReply = nullptr;

    // Cut{1, true}: after one operation the apply throws Interrupted, and the result of that one
    // operation is still kept under A2. So the title is "c" and "d" never ran.
    client.cutNextApply = FakeProfileClient::Cut{1, true};
    EXPECT_THROW(client.apply({Op::update("4", "c", std::nullopt), Op::update("4", "d", std::nullopt)}, {}, "A2"),
                 Interrupted);
    EXPECT_EQ(client.getApplyResult("A2")->completed, 1);
    EXPECT_EQ(client.getTree().roots[0].folder.children[0].title, "c");

    // Cut{0, false}: nothing runs and no result is kept, so A3 is unknown.
    client.cutNextApply = FakeProfileClient::Cut{0, false};
    EXPECT_THROW(client.apply({Op::update("4", "e", std::nullopt)}, {}, "A3"), Interrupted);
    EXPECT_EQ(client.getApplyResult("A3"), std::nullopt);

    int seen = 0;
    // Throwing in beforeRequest stops the apply before it reaches the browser. seen counts only
    // the later getTree call, hence 1.
    client.beforeRequest = [&](const FakeProfileClient::Request& request) {
        if (request.kind == FakeProfileClient::Kind::apply) throw Interrupted();
        ++seen;
    };
    EXPECT_THROW(client.apply({Op::update("4", "f", std::nullopt)}, {}, "A4"), Interrupted);
    EXPECT_EQ(client.getTree().roots[0].folder.children[0].title, "c") << "the request never arrived";
    EXPECT_EQ(seen, 1);
    client.beforeRequest = nullptr;
    // Throwing in afterRequest loses the reply after the browser acted, so the edit and its A5
    // result both exist.
    client.afterRequest = [](const FakeProfileClient::Request&) { throw Interrupted(); };
    EXPECT_THROW(client.apply({Op::update("4", "g", std::nullopt)}, {}, "A5"), Interrupted);
    client.afterRequest = nullptr;
    EXPECT_EQ(client.getTree().roots[0].folder.children[0].title, "g") << "the reply was lost, not the edit";
    EXPECT_EQ(client.getApplyResult("A5")->completed, 1);
}

TEST_F(FakeProfileClientTest, ACutCanLeaveTheLastOperationThatRanUnnoted) {
    // Cut{2, true, true}: two creations run, but the third flag leaves the last one out of the
    // kept result. completed is 1 and created holds only r1.
    client.cutNextApply = FakeProfileClient::Cut{2, true, true};
    EXPECT_THROW(client.apply({Op::create("r1", Ref::existing("1"), 0, "one", "https://one.test/"),
                               Op::create("r2", Ref::existing("1"), 0, "two", "https://two.test/"),
                               Op::create("r3", Ref::existing("1"), 0, "three", "https://three.test/")},
                              {}, "A1"),
                 Interrupted);
    std::optional<ApplyResult> kept = client.getApplyResult("A1");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->completed, 1);
    EXPECT_EQ(kept->created.size(), 1u);
    EXPECT_EQ(kept->created.count("r2"), 0u);
    EXPECT_EQ(kept->written.size(), 1u);
    std::vector<BookmarkNode> bar = client.getTree().roots[0].folder.children;
    ASSERT_EQ(bar.size(), 3u) << "both creations ran";
    // Each creation goes to index 0 of "1", so the later "two" precedes "one", and "4" makes the
    // third child.
    EXPECT_EQ(bar[0].title, "two");
}

}  // namespace
}  // namespace quendral::testing
