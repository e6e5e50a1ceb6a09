#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/executor.h"

namespace quendral::testing {

// Holds posted work until the test runs it, on the test's own thread. Any
// thread may post. Its "current thread" is the one that created it.
class FakeExecutor final : public Executor {
public:
    void post(std::function<void()> work) override;
    bool isCurrentThread() const override { return std::this_thread::get_id() == owner_; }

    // Runs work until none is left, including work posted meanwhile; returns
    // how many ran.
    std::size_t runAll();
    // Runs only the work queued now.
    std::size_t runPending();
    // Runs work as other threads post it until `done` holds or `limit` passes;
    // returns done(). The limit only guards against a hang.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));
    std::size_t waiting() const;

private:
    bool runOne();

    std::thread::id owner_ = std::this_thread::get_id();
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> work_;
};

}  // namespace quendral::testing
