#pragma once

#include "platform/executor.h"

namespace quendral {

// Runs work on Qt's shared pool of worker threads.
class WorkerPoolExecutor final : public Executor {
public:
    void post(std::function<void()> work) override;
    bool isCurrentThread() const override { return false; }
};

}  // namespace quendral
