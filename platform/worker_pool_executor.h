#pragma once

#include <chrono>
#include <functional>

#include "platform/executor.h"

namespace quendral {

// Runs work on Qt's shared pool of worker threads.
class WorkerPoolExecutor final : public Executor {
public:
    // `afterWork`, when given, runs on the worker once each work has ended.
    explicit WorkerPoolExecutor(std::function<void()> afterWork = {});

    void post(std::function<void()> work) override;
    bool isCurrentThread() const override { return false; }

    // Waits at most `limit` for the shared pool's work to end, handling the
    // main thread's events meanwhile (that work may wait on them) and what
    // the work posted there at its end. Main thread only. Whether it all ended.
    static bool drain(std::chrono::milliseconds limit);

private:
    std::function<void()> afterWork_;
};

}  // namespace quendral
