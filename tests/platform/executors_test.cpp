/*
 * Tests the two executors. MainThreadExecutor queues work from any thread to run in order on the
 * main thread while Qt events are processed. WorkerPoolExecutor runs work on worker threads,
 * optionally runs an after-work hook on the same worker, and has a static drain. drain processes
 * the main thread's events until the pool's work ends or a time limit passes.
 */
#include "platform/main_thread_executor.h"
#include "platform/worker_pool_executor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/platform/qt_application.h"

namespace quendral {
namespace {

class ExecutorsTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureQtApplication(); }
};

TEST_F(ExecutorsTest, WorkPostedFromAnotherThreadRunsOnTheMainThreadInOrder) {
    MainThreadExecutor main;
    EXPECT_TRUE(main.isCurrentThread());
    std::vector<int> ran;
    std::vector<bool> onMain;
    // Posts are made from a worker thread, where isCurrentThread is false.
    std::thread worker([&] {
        EXPECT_FALSE(main.isCurrentThread());
        for (int i = 0; i < 5; ++i) {
            main.post([&, i] {
                ran.push_back(i);
                onMain.push_back(main.isCurrentThread());
            });
        }
    });
    worker.join();
    // Posted work runs only while the main thread processes events, which is why the test pumps
    // events here.
    ASSERT_TRUE(testing::processEventsUntil([&] { return ran.size() == 5; }));
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(onMain, std::vector<bool>(5, true));
}

TEST_F(ExecutorsTest, ThePoolRunsWorkOffTheMainThread) {
    WorkerPoolExecutor pool;
    std::atomic<bool> done = false;
    std::atomic<bool> onMainThread = true;
    std::thread::id mainThread = std::this_thread::get_id();
    pool.post([&] {
        onMainThread = std::this_thread::get_id() == mainThread;
        done = true;
    });
    ASSERT_TRUE(testing::processEventsUntil([&] { return done.load(); }));
    EXPECT_FALSE(onMainThread);
}

TEST_F(ExecutorsTest, ThePoolRunsItsAfterWorkOnTheWorkerOnceEachWorkEnded) {
    // Being thread_local, the flag set by one piece of work is seen by the hook only on the same
    // worker. Exchanging it back to false pairs each count with exactly one piece of work.
    thread_local bool workEnded = false;
    std::atomic<int> afterItsWork = 0;
    std::atomic<int> after = 0;
    WorkerPoolExecutor pool([&] {
        if (std::exchange(workEnded, false)) ++afterItsWork;
        ++after;
    });
    for (int i = 0; i < 4; ++i) pool.post([] { workEnded = true; });
    ASSERT_TRUE(testing::processEventsUntil([&] { return after == 4; }));
    // All four hook runs followed a piece of work on their own worker.
    EXPECT_EQ(afterItsWork, 4);
}

TEST_F(ExecutorsTest, DrainingLetsThePoolsWorkEndAndGivesUpAtItsLimit) {
    using namespace std::chrono_literals;
    WorkerPoolExecutor pool;
    MainThreadExecutor main;
    // Work that waits for an answer from the main thread ends only while
    // the drain handles the main thread's events.
    // What it hands back to the main thread at its end is handled too.
    std::atomic<bool> answered = false;
    bool handedBack = false;
    // The worker blocks until the main thread runs the posted answer, so drain must handle
    // main-thread events for the work to end.
    pool.post([&] {
        std::promise<void> answer;
        std::future<void> reply = answer.get_future();
        main.post([&] { answer.set_value(); });
        reply.wait();
        answered = true;
        main.post([&] { handedBack = true; });
    });
    EXPECT_TRUE(WorkerPoolExecutor::drain(10s));
    EXPECT_TRUE(answered);
    // drain also handled what the worker posted to the main thread just before it ended.
    EXPECT_TRUE(handedBack);

    // Work that waits for what never comes in time: the drain gives up.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The shared_future is captured by copy, so the work waits on its own handle.
    pool.post([released] { released.wait(); });
    EXPECT_FALSE(WorkerPoolExecutor::drain(50ms));
    release.set_value();
    // Releasing the blocked work and draining again lets it end before the pool goes away.
    EXPECT_TRUE(WorkerPoolExecutor::drain(10s));
}

}  // namespace
}  // namespace quendral
