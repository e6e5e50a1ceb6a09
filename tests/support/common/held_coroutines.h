#pragma once

#include <coroutine>
#include <cstddef>
#include <utility>
#include <vector>

namespace quendral::testing {

// Where a fake holds its coroutines until the test lets them go on, so that
// a test sees what waits while it waits.
class HeldCoroutines {
public:
    // Suspends the coroutine awaiting it while `holding`; name it before
    // awaiting it.
    struct Hold {
        HeldCoroutines& held;
        bool holding;
        bool await_ready() const noexcept { return !holding; }
        void await_suspend(std::coroutine_handle<> waiter) { held.waiters_.push_back(waiter); }
        void await_resume() const noexcept {}
    };

    Hold holdIf(bool holding) { return Hold{*this, holding}; }

    // Lets every coroutine held so far go on; those held again meanwhile wait for the next call.
    void resumeAll() {
        for (std::coroutine_handle<> waiter : std::exchange(waiters_, {})) waiter.resume();
    }
    std::size_t size() const { return waiters_.size(); }

private:
    std::vector<std::coroutine_handle<>> waiters_;
};

}  // namespace quendral::testing
