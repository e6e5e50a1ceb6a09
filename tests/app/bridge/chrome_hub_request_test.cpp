/*
 * Exercises ChromeHub::request. It sends a message on a named connection, waits for a reply
 * carrying the same id, and ends by calling the completion with either a reply or a
 * ChromeRequestError kind. Outcome records each call of the completion, so tests can check it runs
 * exactly once. Time-outs wait on the awake clock, so time asleep does not count. The cases cover
 * early refusals (no profile, message too large, id already waiting), time-outs and the way a
 * request ends through disconnection, shutdown or destruction of the hub.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "app/bridge/chrome_hub.h"
#include "tests/support/hub/hub_testbed.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::HubTestbed;
using Kind = ChromeRequestError::Kind;

// What a request ended with, once it has.
struct Outcome {
    // Lets tests check that the completion runs exactly once, even after late replies or expired
    // timers.
    int calls = 0;
    std::optional<RequestResult> result;

    // The lambda captures this, so the Outcome must stay alive until the completion has run.
    ChromeHub::Completion recorder() {
        return [this](RequestResult ended) {
            ++calls;
            result = std::move(ended);
        };
    }
    // Gives nullopt both while the request is still waiting and when it ended with a reply.
    std::optional<Kind> error() const {
        if (!result || result->error() == nullptr) return std::nullopt;
        return result->error()->kind;
    }
    const ExtensionMessage* reply() const { return result ? result->reply() : nullptr; }
};

class ChromeHubRequestTest : public ::testing::Test {
protected:
    // Two profiles on two connections give requests one connection to target and one to answer
    // from.
    void SetUp() override {
        bed.start();
        bed.hello("C1", "P1");
        bed.hello("C2", "P2");
    }

    ChromeHub& hub() { return *bed.hub; }

    void getTree(const std::string& id, const std::string& connection, Outcome& outcome,
                 Clock::Duration timeout = 60s) {
        hub().request(AppToExtension::GetTree{id}, connection, timeout, outcome.recorder());
    }

    json treeReply(const std::string& id) {
        return {{"type", "tree"}, {"id", id}, {"tree", {{"roots", json::array()}}}};
    }

    HubTestbed bed;
};

// Delivering the reply and running only the hub's pending handling does not call the completion
// yet; it runs after settle. A repeated reply and the expired 60s timer do not call it again.
TEST_F(ChromeHubRequestTest, TheReplyWithTheRequestsIdEndsItOnceAfterTheHubsHandling) {
    Outcome outcome;
    getTree("R1", "C1", outcome);
    auto sent = bed.server->sentOfType("getTree");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].connection, "C1");
    EXPECT_EQ(sent[0].message, (json{{"type", "getTree"}, {"id", "R1"}}));
    // Sending arms exactly one awake-clock wait, equal to the time-out.
    EXPECT_EQ(bed.clock.waiting(ClockKind::awake), std::vector<Clock::Duration>{60s});

    bed.server->deliver("C1", treeReply("R1"));
    bed.main.runPending();  // the hub's handling
    EXPECT_EQ(outcome.calls, 0);
    bed.settle();
    ASSERT_NE(outcome.reply(), nullptr);
    EXPECT_EQ(outcome.reply()->type, ExtensionMessage::Kind::tree);

    bed.receive("C1", treeReply("R1"));
    bed.clock.advance(61s);
    bed.settle();
    EXPECT_EQ(outcome.calls, 1);
}

// R2 is answered from C2 though it was sent on C1, and before R1 is answered, so neither the
// connection nor the order matters.
TEST_F(ChromeHubRequestTest, RepliesAreMatchedByIdAloneInAnyOrder) {
    Outcome first, second;
    getTree("R1", "C1", first);
    getTree("R2", "C1", second);
    bed.receive("C2", treeReply("R2"));  // another connection answers; the id decides
    EXPECT_NE(second.reply(), nullptr);
    EXPECT_EQ(first.calls, 0);
    bed.receive("C1", treeReply("R1"));
    EXPECT_NE(first.reply(), nullptr);
}

// An error or pong that carries the id ends the request as a reply, not as a failure.
// ExtensionMessage::expect then throws, because the error reply is not a tree. The pong also
// updates P1's report.
TEST_F(ChromeHubRequestTest, AnErrorOrAPongCarryingTheIdEndsTheRequestWithThatMessage) {
    Outcome failed, ponged;
    getTree("R1", "C1", failed);
    getTree("R2", "C1", ponged);
    bed.receive("C1", {{"type", "error"}, {"id", "R1"}, {"message", "No such profile"}});
    bed.receive("C1", {{"type", "pong"}, {"id", "R2"}, {"bookmarks", 1}});
    ASSERT_NE(failed.reply(), nullptr);
    EXPECT_EQ(failed.reply()->message, "No such profile");
    EXPECT_THROW(ExtensionMessage::expect(*failed.reply(), ExtensionMessage::Kind::tree), ChromeRequestError);
    ASSERT_NE(ponged.reply(), nullptr);
    EXPECT_EQ(ponged.reply()->type, ExtensionMessage::Kind::pong);
    EXPECT_EQ(hub().profile("P1")->report->bookmarks, 1);
}

TEST_F(ChromeHubRequestTest, AConnectionWithoutAProfileFailsAtOnceEvenWhenOpen) {
    // Per the comment, P1 appearing on C3 while on C1 leaves neither connection with a profile, so
    // requests to either fail just like those to the unknown C9.
    bed.hello("C3", "P1");  // P1 was on C1: both connections stay open, neither has a profile
    Outcome onOld, onNew, unknown;
    getTree("R1", "C1", onOld);
    getTree("R2", "C3", onNew);
    getTree("R3", "C9", unknown);
    bed.settle();
    EXPECT_EQ(onOld.error(), Kind::profileNotConnected);
    EXPECT_EQ(onNew.error(), Kind::profileNotConnected);
    EXPECT_EQ(unknown.error(), Kind::profileNotConnected);
    EXPECT_TRUE(bed.server->sentOfType("getTree").empty());
    EXPECT_TRUE(bed.clock.waiting(ClockKind::awake).empty());
}

// Twelve updates with 100000-character titles come to about 1.2 million characters, which the hub
// refuses before sending; no timer is armed and nothing waits under A1.
TEST_F(ChromeHubRequestTest, ARequestTooLargeToSendFailsAtOnceAndWaitsForNothing) {
    std::vector<ChromeOperation> operations;
    for (int i = 0; i < 12; ++i) {
        operations.push_back(ChromeOperation::update(std::to_string(i), std::string(100000, 'x'), std::nullopt));
    }
    Outcome outcome;
    hub().request(AppToExtension::Apply{"A1", operations, {}}, "C1", 300s, outcome.recorder());
    bed.settle();
    EXPECT_EQ(outcome.error(), Kind::messageTooLarge);
    EXPECT_TRUE(bed.server->sentOfType("apply").empty());
    EXPECT_TRUE(bed.clock.waiting(ClockKind::awake).empty());

    bed.receive("C1", {{"type", "applied"}, {"id", "A1"}});  // nothing waits under its id
    EXPECT_EQ(outcome.calls, 1);
}

// The request ends exactly when 60s of awake time have passed, and a reply that arrives after that
// is ignored.
TEST_F(ChromeHubRequestTest, NoReplyWithinTheTimeOutFailsItAndALateReplyIsDropped) {
    Outcome outcome;
    getTree("R1", "C1", outcome);
    bed.clock.advance(59s);
    bed.settle();
    EXPECT_EQ(outcome.calls, 0);
    bed.clock.advance(1s);
    bed.settle();
    EXPECT_EQ(outcome.error(), Kind::timeout);

    bed.clock.advance(1s);
    bed.receive("C1", treeReply("R1"));
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.error(), Kind::timeout);
}

// Each case ends the first R1 early at 10s, then reuses its id. Advancing 59s passes the first
// request's original deadline at 60s, but the new request still waits for its full 60s.
TEST_F(ChromeHubRequestTest, ARequestReusingAnEndedRequestsIdWaitsItsOwnTimeOut) {
    struct Case {
        std::string name;
        std::function<void(HubTestbed&)> endFirst;
    };
    std::vector<Case> cases = {
        {"answered", [this](HubTestbed& b) { b.receive("C1", treeReply("R1")); }},
        {"refused by the extension", [](HubTestbed& b) { b.receive("C1", {{"type", "error"}, {"id", "R1"}}); }},
    };
    for (const Case& c : cases) {
        Outcome first, retried;
        getTree("R1", "C1", first, 60s);
        bed.clock.advance(10s);
        c.endFirst(bed);
        ASSERT_EQ(first.calls, 1) << c.name;
        getTree("R1", "C1", retried, 60s);
        // Only one wait is pending, so the first request's timer went away when it ended.
        EXPECT_EQ(bed.clock.waiting(ClockKind::awake), std::vector<Clock::Duration>{60s}) << c.name;
        bed.clock.advance(59s);  // past the first request's time-out
        bed.settle();
        EXPECT_EQ(retried.calls, 0) << c.name;
        bed.clock.advance(1s);
        bed.settle();
        EXPECT_EQ(retried.error(), Kind::timeout) << c.name;
        EXPECT_EQ(first.calls, 1) << c.name;
    }
}

// The hour asleep falls between 30s and 29s of awake time, so the time-out fires only at the 60th
// awake second.
TEST_F(ChromeHubRequestTest, TimeAsleepDoesNotCountTowardsTheTimeOut) {
    Outcome outcome;
    getTree("R1", "C1", outcome);
    bed.clock.advance(30s);
    bed.clock.sleep(1h);
    bed.clock.advance(29s);
    bed.settle();
    EXPECT_EQ(outcome.calls, 0);
    bed.clock.advance(1s);
    bed.settle();
    EXPECT_EQ(outcome.error(), Kind::timeout);
}

// Both C1 requests fail at once without settle, and R3 on C2 still waits for its own reply.
TEST_F(ChromeHubRequestTest, ADisconnectionFailsOnlyTheRequestsOfItsConnection) {
    Outcome first, second, elsewhere;
    getTree("R1", "C1", first);
    getTree("R2", "C1", second);
    getTree("R3", "C2", elsewhere);
    bed.disconnect("C1");
    EXPECT_EQ(first.error(), Kind::disconnected);
    EXPECT_EQ(second.error(), Kind::disconnected);
    EXPECT_EQ(elsewhere.calls, 0);
    bed.receive("C2", treeReply("R3"));
    EXPECT_NE(elsewhere.reply(), nullptr);
}

// The request fails when its connection closes even though P1 already left C1 as a duplicate.
TEST_F(ChromeHubRequestTest, ADisconnectionFailsRequestsAlsoAfterTheProfileWentAsADuplicate) {
    Outcome outcome;
    getTree("R1", "C1", outcome);
    bed.hello("C3", "P1");
    EXPECT_EQ(outcome.calls, 0);
    bed.disconnect("C1");
    EXPECT_EQ(outcome.error(), Kind::disconnected);
}

// A second request under an id that is still waiting fails with idInUse and is never sent; the
// first request is unaffected.
TEST_F(ChromeHubRequestTest, ASecondRequestUnderAWaitingIdIsNotSent) {
    Outcome first, second;
    getTree("R1", "C1", first);
    getTree("R1", "C2", second);
    bed.settle();
    EXPECT_EQ(second.error(), Kind::idInUse);
    EXPECT_EQ(bed.server->sentOfType("getTree").size(), 1u);
    bed.receive("C1", treeReply("R1"));
    EXPECT_NE(first.reply(), nullptr);
}

// Shutdown ends every waiting request with disconnected, and the timers that expire later call
// nothing again.
TEST_F(ChromeHubRequestTest, ShuttingDownFailsEveryWaitingRequest) {
    Outcome first, second;
    getTree("R1", "C1", first);
    getTree("R2", "C2", second);
    hub().shutdown();
    bed.settle();
    EXPECT_EQ(first.error(), Kind::disconnected);
    EXPECT_EQ(second.error(), Kind::disconnected);
    bed.clock.advance(61s);
    bed.settle();
    EXPECT_EQ(first.calls, 1);
}

// Resetting the hub ends the request with disconnected, and the later time-out makes no second
// call.
TEST_F(ChromeHubRequestTest, DestroyingTheHubFailsEveryWaitingRequest) {
    Outcome outcome;
    getTree("R1", "C1", outcome);
    bed.hub.reset();
    bed.clock.advance(61s);  // the time-out finds no hub
    bed.settle();
    EXPECT_EQ(outcome.error(), Kind::disconnected);
    EXPECT_EQ(outcome.calls, 1);
}

// Calling request from another thread throws std::logic_error, which the worker catches.
TEST_F(ChromeHubRequestTest, RequestingOffTheMainThreadIsRefused) {
    Outcome outcome;
    bool refused = false;
    std::thread worker([&] {
        try {
            getTree("R1", "C1", outcome);
        } catch (const std::logic_error&) {
            refused = true;
        }
    });
    worker.join();
    EXPECT_TRUE(refused);
}

}  // namespace
}  // namespace quendral
