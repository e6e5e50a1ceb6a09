/*
 * Exercises ExtensionProfileClient through a hub testbed. Each call runs on its own thread via
 * onWorker. Meanwhile the test thread settles the hub, picks up the request the hub sent on
 * connection C1, and feeds back a reply stamped with that request's id. awaitRequest keeps a
 * per-type count in `answered`, so repeated calls of one type match successive requests in order.
 * finish and failure poll the future while settling, because the reply reaches the blocked worker
 * only through the hub this thread drives.
 */
#include "app/bridge/extension_profile_client.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "tests/support/hub/hub_testbed.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::HubTestbed;
using Kind = ChromeRequestError::Kind;

// The client blocks on a worker thread while the test plays the main thread
// and the extension.
class ExtensionProfileClientTest : public ::testing::Test {
protected:
    // Every test starts with connection C1 announced for profile P1, and client() binds to C1.
    // Tests that drop C1 open C2 themselves.
    void SetUp() override {
        bed.start();
        bed.hello("C1", "P1");
    }

    // std::launch::async forces a new thread, so the call never runs on the test thread; the
    // client refuses that outright, as the last test shows.
    template <typename Call>
    auto onWorker(Call call) {
        return std::async(std::launch::async, std::move(call));
    }

    // Runs the main thread until the hub has sent a request of this type; returns it.
    json awaitRequest(const std::string& type) {
        // The 20-second deadline is on the real steady clock, not the testbed clock. If it passes,
        // the test is marked failed and an empty json is returned.
        for (auto deadline = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < deadline;) {
            bed.settle();
            auto sent = bed.server->sentOfType(type);
            // sentOfType lists every request of the type sent so far, and answered[type] counts
            // those already returned, so that index is the oldest unseen one. With two getTree
            // requests handled, the third is returned once the list holds three entries.
            if (sent.size() > answered[type]) return sent[answered[type]++].message;
            std::this_thread::yield();
        }
        ADD_FAILURE() << "no " << type << " request";
        return {};
    }

    // Answers the next request of that type with `reply` plus its id.
    json answer(const std::string& type, json reply) {
        json request = awaitRequest(type);
        // Copying the request's id is what ties the reply to the waiting call.
        reply["id"] = request["id"];
        bed.receive("C1", reply);
        return request;
    }

    template <typename Result>
    Result finish(std::future<Result>& future) {
        // Polling with wait_for(0s) keeps the test thread settling the hub rather than blocking,
        // which the worker needs in order to see its reply.
        for (auto deadline = std::chrono::steady_clock::now() + 20s;
             future.wait_for(0s) != std::future_status::ready && std::chrono::steady_clock::now() < deadline;) {
            bed.settle();
            std::this_thread::yield();
        }
        // get() rethrows whatever the worker's call threw, which failure depends on.
        return future.get();
    }

    // Returns the ChromeRequestError the call threw, or nullopt if the call returned normally. Any
    // other exception type passes through to the test.
    template <typename Result>
    std::optional<ChromeRequestError> failure(std::future<Result>& future) {
        try {
            finish(future);
        } catch (const ChromeRequestError& error) {
            return error;
        }
        return std::nullopt;
    }

    // Builds a fresh client each time; the worker lambdas capture it by value, so each worker
    // holds its own.
    ExtensionProfileClient client() { return ExtensionProfileClient(*bed.hub, "C1"); }

    HubTestbed bed;
    std::map<std::string, std::size_t> answered;
};

TEST_F(ExtensionProfileClientTest, GetTreeReturnsTheReplysTree) {
    auto future = onWorker([client = client()]() mutable { return client.getTree(); });
    json request = answer("getTree", {{"type", "tree"},
                                      {"tree", {{"roots", {{{"id", "1"}, {"title", "Bar"}, {"children", json::array()},
                                                            {"folderType", "bookmarks-bar"}}}}}}});
    ChromeBookmarks tree = finish(future);
    ASSERT_EQ(tree.roots.size(), 1u);
    EXPECT_EQ(tree.roots[0].folder.id, "1");
    // The client generates the request id itself; only its length, 36 characters, is checked.
    EXPECT_EQ(request["id"].get<std::string>().size(), 36u);
}

// Each call must register exactly one wait on the awake clock: 60 seconds for tree and
// canonicalize requests, and 300 for apply and getApplyResult. Advancing the clock by that amount
// must end the call with a timeout.
TEST_F(ExtensionProfileClientTest, EachRequestWaitsItsOwnTimeOutOnTheAwakeClock) {
    struct Case {
        std::string type;
        std::function<void(ExtensionProfileClient&)> call;
        Clock::Duration timeout;
    };
    std::vector<Case> cases = {
        {"getTree", [](ExtensionProfileClient& c) { c.getTree(); }, 60s},
        {"canonicalize", [](ExtensionProfileClient& c) { c.canonicalize({"https://a.example/"}); }, 60s},
        {"apply", [](ExtensionProfileClient& c) { c.apply({}, {}, "A1"); }, 300s},
        {"getApplyResult", [](ExtensionProfileClient& c) { c.getApplyResult("A1"); }, 300s},
    };
    for (const Case& c : cases) {
        auto future = onWorker([client = client(), call = c.call]() mutable { call(client); });
        awaitRequest(c.type);
        EXPECT_EQ(bed.clock.waiting(ClockKind::awake), std::vector<Clock::Duration>{c.timeout}) << c.type;
        bed.clock.advance(c.timeout);
        EXPECT_EQ(failure(future)->kind, Kind::timeout) << c.type;
    }
}

// Each reply carries the right id but the wrong content: a tree reply without its tree, a
// canonical reply to getTree, a canonical reply without urls, an applyResult answering apply, and
// an applied reply answering getApplyResult.
TEST_F(ExtensionProfileClientTest, RepliesOfTheWrongShapeFailAsUnexpected) {
    struct Case {
        std::string type;
        json reply;
        std::function<void(ExtensionProfileClient&)> call;
    };
    std::vector<Case> cases = {
        {"getTree", {{"type", "tree"}}, [](ExtensionProfileClient& c) { c.getTree(); }},
        {"getTree", {{"type", "canonical"}, {"urls", json::object()}}, [](ExtensionProfileClient& c) { c.getTree(); }},
        {"canonicalize", {{"type", "canonical"}}, [](ExtensionProfileClient& c) { c.canonicalize({}); }},
        {"apply", {{"type", "applyResult"}, {"found", true}}, [](ExtensionProfileClient& c) { c.apply({}, {}, "A"); }},
        {"getApplyResult", {{"type", "applied"}}, [](ExtensionProfileClient& c) { c.getApplyResult("A"); }},
    };
    for (const Case& c : cases) {
        auto future = onWorker([client = client(), call = c.call]() mutable { call(client); });
        answer(c.type, c.reply);
        EXPECT_EQ(failure(future), ChromeRequestError(Kind::unexpectedReply)) << c.reply.dump();
    }
}

TEST_F(ExtensionProfileClientTest, AnErrorReplyFailsWithTheExtensionsText) {
    auto withText = onWorker([client = client()]() mutable { return client.getApplyResult("A1"); });
    answer("getApplyResult", {{"type", "error"}, {"message", "Storage unavailable"}});
    EXPECT_EQ(failure(withText), ChromeRequestError::extensionFailed("Storage unavailable"));

    auto withoutText = onWorker([client = client()]() mutable { return client.getTree(); });
    // A reply with no message still fails as extensionFailed, with empty text.
    answer("getTree", {{"type", "error"}});
    EXPECT_EQ(failure(withoutText), ChromeRequestError::extensionFailed(""));
}

TEST_F(ExtensionProfileClientTest, CanonicalizeSendsTheListUnchangedAndReturnsTheMapAsSent) {
    std::vector<std::string> urls = {"https://B.example", "https://a.example/", "https://B.example", "mailto:x"};
    auto future = onWorker([client = client(), urls]() mutable { return client.canonicalize(urls); });
    json canonical = {{"https://B.example", "https://b.example/"}, {"mailto:x", nullptr}};
    json request = answer("canonicalize", {{"type", "canonical"}, {"urls", canonical}});
    EXPECT_EQ(request["urls"], json(urls));
    std::map<std::string, std::optional<std::string>> expected = {{"https://B.example", "https://b.example/"},
                                                                  {"mailto:x", std::nullopt}};
    EXPECT_EQ(finish(future), expected);

    auto empty = onWorker([client = client()]() mutable { return client.canonicalize({"https://a.example/"}); });
    answer("canonicalize", {{"type", "canonical"}, {"urls", json::object()}});
    EXPECT_TRUE(finish(empty).empty());
}

// apply sends the caller's id as the request id. A failure text in the reply comes back inside
// ApplyResult rather than being thrown.
TEST_F(ExtensionProfileClientTest, ApplySendsTheCallersIdAndReturnsTheResultEvenWithAFailure) {
    std::vector<ChromeOperation> operations = {
        ChromeOperation::create("r1", ChromeNodeRef::existing("1"), 0, "News", "https://news.example/")};
    auto future = onWorker([client = client(), operations]() mutable {
        return client.apply(operations, {{"f0", "17"}}, "APPLY-1");
    });
    json request = answer("apply", {{"type", "applied"},
                                    {"created", {{"r1", "18"}}},
                                    {"completed", 1},
                                    {"failure", "Invalid URL"},
                                    {"skipped", {"9"}}});
    EXPECT_EQ(request["id"], "APPLY-1");
    EXPECT_EQ(request["refs"], (json{{"f0", "17"}}));
    EXPECT_EQ(request["operations"].size(), 1u);
    ApplyResult result = finish(future);
    EXPECT_EQ(result, (ApplyResult{{{"r1", "18"}}, 1, "Invalid URL", {"9"}, {}}));
}

// Without found, or with found false, the result is nullopt even when other fields are present.
// found true with nothing else gives a default ApplyResult.
TEST_F(ExtensionProfileClientTest, GetApplyResultGivesAResultOnlyWhenFound) {
    struct Case {
        json reply;
        std::optional<ApplyResult> expected;
    };
    std::vector<Case> cases = {
        {{{"type", "applyResult"}}, std::nullopt},
        {{{"type", "applyResult"}, {"found", false}, {"completed", 3}}, std::nullopt},
        {{{"type", "applyResult"}, {"found", true}}, ApplyResult{}},
        {{{"type", "applyResult"}, {"found", true}, {"completed", 2}}, ApplyResult{{}, 2, std::nullopt, {}, {}}},
    };
    for (const Case& c : cases) {
        auto future = onWorker([client = client()]() mutable { return client.getApplyResult("APPLY-1"); });
        json request = answer("getApplyResult", c.reply);
        // The apply id travels in the apply field, while the request gets an id of its own.
        EXPECT_EQ(request["apply"], "APPLY-1");
        EXPECT_NE(request["id"], "APPLY-1");
        EXPECT_EQ(finish(future), c.expected) << c.reply.dump();
    }
}

TEST_F(ExtensionProfileClientTest, AClosedConnectionOrAShutDownHubEndsTheWait) {
    auto closed = onWorker([client = client()]() mutable { return client.getTree(); });
    awaitRequest("getTree");
    bed.disconnect("C1");
    EXPECT_EQ(failure(closed)->kind, Kind::disconnected);

    // C1 is gone, so the second case opens C2 for the same profile and binds a client to it.
    bed.hello("C2", "P1");
    auto shutDown = onWorker([client = ExtensionProfileClient(*bed.hub, "C2")]() mutable { return client.getTree(); });
    awaitRequest("getTree");
    bed.hub->shutdown();
    EXPECT_EQ(failure(shutDown)->kind, Kind::disconnected);
}

TEST_F(ExtensionProfileClientTest, AClientThatOutlivesItsHubFailsAsDisconnected) {
    ExtensionProfileClient orphan = client();
    bed.hub.reset();
    auto future = onWorker([orphan]() mutable { return orphan.getTree(); });
    EXPECT_EQ(failure(future)->kind, Kind::disconnected);
}

// The client stays bound to connection C1. Once P1 reconnects as C2, the old client fails as
// profileNotConnected instead of using C2.
TEST_F(ExtensionProfileClientTest, TheClientDoesNotFollowTheProfileToANewConnection) {
    ExtensionProfileClient old = client();
    bed.disconnect("C1");
    bed.hello("C2", "P1");
    auto future = onWorker([old]() mutable { return old.getTree(); });
    EXPECT_EQ(failure(future)->kind, Kind::profileNotConnected);
}

// On the test thread the call throws logic_error at once rather than blocking.
TEST_F(ExtensionProfileClientTest, CallingOnTheMainThreadIsRefusedInsteadOfHanging) {
    ExtensionProfileClient onMain = client();
    EXPECT_THROW(onMain.getTree(), std::logic_error);
}

}  // namespace
}  // namespace quendral
