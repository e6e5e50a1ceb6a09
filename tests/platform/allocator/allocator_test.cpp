// The allocator's layer as the programs users run compile it: on jemalloc,
// without the sanitizers and without a precompiled header, whatever this
// build's own settings are. A give-back that such a build compiles out, or
// that gives nothing back, fails here.

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "platform/allocator.h"
#include "tests/support/common/resident_memory.h"

namespace quendral {
namespace {

using testing::residentMegabytes;

TEST(AllocatorTest, GivesBackWhatAWorkerThreadFreed) {
    // About 100 MB in the small blocks a sync's trees are made of, held and
    // freed by a worker that then waits for more work, as the pool's do.
    constexpr std::size_t blocks = 400'000;
    constexpr std::size_t blockSize = 256;
    const double empty = residentMegabytes();
    std::promise<void> freed;
    std::promise<void> finish;
    std::thread worker([&] {
        {
            std::vector<std::unique_ptr<char[]>> held;
            held.reserve(blocks);
            for (std::size_t i = 0; i < blocks; ++i) {
                held.push_back(std::make_unique<char[]>(blockSize));
                std::memset(held.back().get(), 1, blockSize);
            }
        }
        freed.set_value();
        finish.get_future().wait();
    });
    freed.get_future().wait();
    const double kept = residentMegabytes();
    const bool released = Allocator::releaseFreeMemory();
    const double after = residentMegabytes();
    finish.set_value();
    worker.join();

    ASSERT_GT(kept, empty + 50) << "the allocator kept nothing to give back";
    ASSERT_TRUE(released) << "this build has no way to give memory back";
    EXPECT_LT(after, empty + 20) << "still held after giving back: " << kept - empty << " MB";
}

}  // namespace
}  // namespace quendral
