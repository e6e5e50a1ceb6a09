#include "tests/support/platform/fake_executor.h"

#include <utility>

namespace quendral::testing {

void FakeExecutor::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
}

std::size_t FakeExecutor::runAll() {
    std::size_t count = 0;
    while (runOne()) ++count;
    return count;
}

std::size_t FakeExecutor::runPending() {
    std::size_t count = 0;
    for (std::size_t queued = waiting(); count < queued && runOne();) ++count;
    return count;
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
    work();
    return true;
}

}  // namespace quendral::testing
