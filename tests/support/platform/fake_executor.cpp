/*
 * Queues posted functions under a mutex and runs them one at a time on whichever thread calls a
 * run method. post wakes runUntil through the condition variable.
 */
#include "tests/support/platform/fake_executor.h"

#include <utility>

namespace quendral::testing {

void FakeExecutor::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    posted_.notify_all();
}

std::size_t FakeExecutor::runAll() {
    std::size_t count = 0;
    while (runOne()) ++count;
    return count;
}

std::size_t FakeExecutor::runPending() {
    std::size_t count = 0;
    // The count is taken once, so work posted by these runs stays queued for a later call.
    for (std::size_t queued = waiting(); count < queued && runOne();) ++count;
    return count;
}

bool FakeExecutor::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        {
            std::unique_lock lock(mutex_);
            // Gives up when the deadline passes with nothing queued, and reports done() as it
            // stands then.
            if (!posted_.wait_until(lock, deadline, [&] { return !work_.empty(); })) return done();
        }
        runOne();
    }
    return true;
}

std::size_t FakeExecutor::waiting() const {
    std::lock_guard lock(mutex_);
    return work_.size();
}

bool FakeExecutor::runOne() {
    std::function<void()> work;
    {
        std::lock_guard lock(mutex_);
        if (work_.empty()) return false;
        work = std::move(work_.front());
        work_.pop_front();
    }
    // Runs outside the lock, so the work can post more without deadlocking.
    work();
    return true;
}

}  // namespace quendral::testing
