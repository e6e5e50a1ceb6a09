// The allocator's layer as the programs users run compile it: on jemalloc,
// without the sanitizers and without a precompiled header, whatever this
// build's own settings are. A give-back that such a build compiles out, or
// that gives nothing back, fails here, and so do settings that make each run
// fault its memory in afresh.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <jemalloc/jemalloc.h>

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

// About 100 MB in the small blocks a sync's trees are made of.
constexpr std::size_t blocks = 400'000;
constexpr std::size_t blockSize = 256;

// Fills and frees what a run's trees take; the minor page faults that took,
// on this thread.
long runOnce() {
    rusage before{};
    getrusage(RUSAGE_THREAD, &before);
    {
        std::vector<std::unique_ptr<char[]>> held;
        held.reserve(blocks);
        for (std::size_t i = 0; i < blocks; ++i) {
            held.push_back(std::make_unique<char[]>(blockSize));
            std::memset(held.back().get(), 1, blockSize);
        }
    }
    rusage after{};
    getrusage(RUSAGE_THREAD, &after);
    return after.ru_minflt - before.ru_minflt;
}

long runOnAThreadOfItsOwn() {
    long faults = 0;
    std::thread([&] { faults = runOnce(); }).join();
    return faults;
}

TEST(AllocatorTest, GivesBackWhatAWorkerThreadFreed) {
    // Held and freed by a worker that then waits for more work, as the pool's do.
    const double empty = residentMegabytes();
    std::promise<void> freed;
    std::promise<void> finish;
    std::thread worker([&] {
        runOnce();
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

TEST(AllocatorTest, WhatOneRunFreedServesTheNextOnAnotherThreadUntilGivenBack) {
    const long pages = static_cast<long>(blocks * blockSize / static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
    ASSERT_GT(runOnAThreadOfItsOwn(), pages / 2) << "the first run did not fault its memory in";
    // The pool's threads come and go; whichever takes the next run finds the
    // pages the last one freed.
    EXPECT_LT(runOnAThreadOfItsOwn(), pages / 10) << "a second run faulted its memory in again";
    ASSERT_TRUE(Allocator::releaseFreeMemory());
    EXPECT_GT(runOnAThreadOfItsOwn(), pages / 2) << "giving back kept the pages";

    // Nothing is handed back on a timer meanwhile, to be faulted in again.
    for (const char* name : {"arenas.dirty_decay_ms", "arenas.muzzy_decay_ms"}) {
        ssize_t decay = 0;
        std::size_t size = sizeof decay;
        ASSERT_EQ(mallctl(name, &decay, &size, nullptr, 0), 0) << name;
        EXPECT_EQ(decay, -1) << name;
    }
}

}  // namespace
}  // namespace quendral
