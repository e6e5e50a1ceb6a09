#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace quendral {

// The owner's reference to one unit of asynchronous work on the main thread,
// and the work's own view of whether it should stop. Copies share one state.
// Cancelling only asks: the work looks at isCancelled() after each wait, and
// a wait that can end early (a sleep) is woken. Main thread only.
class TaskHandle {
public:
    TaskHandle();

    // Idempotent. Safe from inside the work itself: nothing runs the work
    // from here, waits woken by it resume on a later turn.
    void cancel();
    bool isCancelled() const;

    // For waits: `wake` is called once when the handle is cancelled while the
    // wait is registered. Returns a key for forget().
    std::uint64_t onCancel(std::function<void()> wake);
    void forget(std::uint64_t key);

    // Whether two handles are of the same work.
    friend bool operator==(const TaskHandle& a, const TaskHandle& b) { return a.state_ == b.state_; }

private:
    struct State {
        bool cancelled = false;
        std::uint64_t nextKey = 0;
        std::map<std::uint64_t, std::function<void()>> wakes;
    };
    std::shared_ptr<State> state_;
};

}  // namespace quendral
