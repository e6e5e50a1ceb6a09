#pragma once

#include <functional>

namespace quendral {

// Somewhere work can be sent to run later: the main thread, or a pool of
// workers. Injected so that tests decide when posted work runs.
class Executor {
public:
    virtual ~Executor() = default;

    // Queues `work`; works posted from one thread run in the order posted
    // (on the main thread; a pool runs them in any order).
    virtual void post(std::function<void()> work) = 0;
    // Whether the calling thread is the one this executor runs its work on
    // (always false for a pool).
    virtual bool isCurrentThread() const = 0;
};

}  // namespace quendral
