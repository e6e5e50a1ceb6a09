#include "platform/main_thread_executor.h"
#include "platform/worker_pool_executor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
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

}  // namespace
}  // namespace quendral
