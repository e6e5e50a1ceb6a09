#pragma once

#include "platform/executor.h"

namespace quendral {

// Runs work as queued calls on the thread of the Qt application object, in
// the order posted. Needs a QCoreApplication for its whole life.
class MainThreadExecutor final : public Executor {
public:
    void post(std::function<void()> work) override;
    bool isCurrentThread() const override;
};

}  // namespace quendral
