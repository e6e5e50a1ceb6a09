/*
 * Checks the coroutine awaitables. async::startLater defers a task to the next turn of an
 * executor, async::Sleep waits on a clock and ends early when its TaskHandle is cancelled,
 * async::HubRequest resolves to a reply or a ChromeRequestError, and async::OnWorker runs work on
 * one executor and resumes on another. The fixture's sleeper records "asleep" before it suspends
 * and "woke" or "cancelled" after, so steps shows exactly when a coroutine resumed. The fake
 * executor and hub testbed let each test step turns by hand. The last test uses a real worker pool
 * and a main-thread executor to check the threads themselves.
 */
#include "app/coordination/awaitables.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "core/support/uuid.h"
#include "platform/main_thread_executor.h"
#include "platform/worker_pool_executor.h"
#include "tests/support/hub/hub_testbed.h"
#include "tests/support/platform/qt_application.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;

class AwaitablesTest : public ::testing::Test {
protected:
    // The hub testbed is started before any test body runs.
    AwaitablesTest() { bed.start(); }

    testing::HubTestbed bed;
    // Work given to this executor waits until runAll(), which returns how many jobs it ran.
    testing::FakeExecutor pool;
    std::vector<std::string> steps;

    // Whether the sleep ended by cancellation or by time is read from the handle after the await,
    // not from the Sleep itself.
    QCoro::Task<> sleeper(Clock::Duration delay, TaskHandle handle) {
        steps.push_back("asleep");
        async::Sleep sleep(bed.clock, bed.main, ClockKind::continuous, delay, handle);
        co_await sleep;
        steps.push_back(handle.isCancelled() ? "cancelled" : "woke");
    }
};

TEST_F(AwaitablesTest, StartLaterRunsOnTheNextTurn) {
    // Nothing runs inside startLater; runPending() starts the task, and even a zero-length sleep
    // only wakes on a later turn, after settle().
    async::startLater(bed.main, [this]() -> QCoro::Task<> { return sleeper(0s, TaskHandle()); });
    EXPECT_TRUE(steps.empty());
    bed.main.runPending();
    EXPECT_EQ(steps, std::vector<std::string>{"asleep"});
    bed.settle();
    EXPECT_EQ(steps, (std::vector<std::string>{"asleep", "woke"}));
}

// Four minutes of advance plus five of the computer's sleep make nine minutes on the continuous
// clock, one short of the ten asked, so only "asleep" is recorded. One more minute of sleep
// reaches ten and wakes it, and its timer is gone from the clock.
TEST_F(AwaitablesTest, SleepEndsOnTheContinuousClockAcrossTheComputersSleep) {
    [[maybe_unused]] QCoro::Task<> task = sleeper(10min, TaskHandle());
    bed.clock.advance(4min);
    bed.clock.sleep(5min);
    EXPECT_EQ(steps.size(), 1u);
    bed.clock.sleep(1min);
    EXPECT_EQ(steps.back(), "woke");
    EXPECT_TRUE(bed.clock.waiting(ClockKind::continuous).empty());
}

// cancel() removes the timer at once but never resumes the coroutine inside the call; the
// resumption comes on the next turn. A second cancel and two more hours add no step, so the sleep
// ends only once.
TEST_F(AwaitablesTest, CancelledSleepEndsOnTheNextTurnAndDropsItsTimer) {
    TaskHandle handle;
    [[maybe_unused]] QCoro::Task<> task = sleeper(1h, handle);
    handle.cancel();
    EXPECT_EQ(steps.size(), 1u) << "never inside cancel()";
    EXPECT_TRUE(bed.clock.waiting(ClockKind::continuous).empty());
    bed.settle();
    EXPECT_EQ(steps.back(), "cancelled");
    handle.cancel();
    bed.clock.advance(2h);
    EXPECT_EQ(steps.size(), 2u);
}

// With the handle already cancelled, the sleep does not suspend, and "cancelled" is recorded
// before the task local is even used.
TEST_F(AwaitablesTest, SleepUnderACancelledHandleDoesNotWait) {
    TaskHandle handle;
    handle.cancel();
    [[maybe_unused]] QCoro::Task<> task = sleeper(1h, handle);
    EXPECT_EQ(steps.back(), "cancelled");
}

// c9 never said hello, so its request fails with profileNotConnected without waiting. That is why
// it is listed before c1, whose request resolves only when the reply with the matching id arrives.
TEST_F(AwaitablesTest, HubRequestGivesTheReplyOrTheError) {
    bed.hello("c1", "Default");
    std::vector<std::string> outcomes;
    auto ask = [&](std::string connection) -> QCoro::Task<> {
        // The request id "R-" plus the connection is what the reply received from c1 must carry to
        // be matched; 60s is the wait allowed.
        async::HubRequest request(*bed.hub, AppToExtension::GetTree{"R-" + connection}, connection, 60s);
        RequestResult result = co_await request;
        if (const ChromeRequestError* error = result.error()) {
            // The error kind is written as its integer value so it can be compared with the
            // expected kind below.
            outcomes.push_back(connection + " failed " + std::to_string(static_cast<int>(error->kind)));
        } else {
            outcomes.push_back(connection + " " + ExtensionMessage::rawValue(result.reply()->type));
        }
    };
    [[maybe_unused]] QCoro::Task<> answered = ask("c1");
    [[maybe_unused]] QCoro::Task<> unknown = ask("c9");
    bed.receive("c1", {{"type", "tree"}, {"id", "R-c1"}, {"roots", nlohmann::json::array()}});
    bed.settle();
    EXPECT_EQ(outcomes, (std::vector<std::string>{
                            "c9 failed " + std::to_string(static_cast<int>(ChromeRequestError::Kind::profileNotConnected)),
                            "c1 tree"}));
}

// runAll() runs both jobs on the pool, yet nothing is recorded until the main executor settles.
// The value and the exception both come back on the main side, and the exception is rethrown at
// co_await, so the coroutine's own catch sees "boom".
TEST_F(AwaitablesTest, OnWorkerCarriesTheResultOrTheExceptionBack) {
    std::vector<std::string> outcomes;
    auto work = [&](bool fail) -> QCoro::Task<> {
        try {
            async::OnWorker answer(pool, bed.main, [fail] {
                if (fail) throw std::runtime_error("boom");
                return 42;
            });
            int value = co_await answer;
            outcomes.push_back(std::to_string(value));
        } catch (const std::runtime_error& error) {
            outcomes.push_back(error.what());
        }
    };
    [[maybe_unused]] QCoro::Task<> good = work(false);
    [[maybe_unused]] QCoro::Task<> bad = work(true);
    EXPECT_EQ(pool.runAll(), 2u);
    EXPECT_TRUE(outcomes.empty()) << "results arrive on the main thread";
    bed.settle();
    EXPECT_EQ(outcomes, (std::vector<std::string>{"42", "boom"}));
}

// Work returning void still resumes the awaiting coroutine, with nothing to read from co_await.
TEST_F(AwaitablesTest, OnWorkerRunsVoidWork) {
    bool ran = false;
    bool resumed = false;
    auto work = [&]() -> QCoro::Task<> {
        async::OnWorker work(pool, bed.main, [&] { ran = true; });
        co_await work;
        resumed = true;
    };
    [[maybe_unused]] QCoro::Task<> task = work();
    pool.runAll();
    bed.settle();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(resumed);
}

// Real executors are used here. Qt events are processed until the coroutine has resumed, then the
// thread ids show the work ran off the main thread and the resumption happened on it.
TEST(OnWorkerThreadsTest, WorksOnAPoolThreadAndResumesOnTheMainThread) {
    testing::ensureQtApplication();
    MainThreadExecutor main;
    WorkerPoolExecutor pool;
    std::thread::id mainThread = std::this_thread::get_id();
    std::thread::id workThread;
    std::thread::id resumedOn;
    auto work = [&]() -> QCoro::Task<> {
        async::OnWorker worker(pool, main, [&] {
            workThread = std::this_thread::get_id();
            return 7;
        });
        int value = co_await worker;
        EXPECT_EQ(value, 7);
        resumedOn = std::this_thread::get_id();
    };
    [[maybe_unused]] QCoro::Task<> task = work();
    ASSERT_TRUE(testing::processEventsUntil([&] { return resumedOn != std::thread::id(); }));
    EXPECT_NE(workThread, mainThread);
    EXPECT_EQ(resumedOn, mainThread);
}

}  // namespace
}  // namespace quendral
