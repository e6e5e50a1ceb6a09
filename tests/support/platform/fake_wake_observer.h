#pragma once

#include <functional>
#include <utility>

#include "platform/wake_observer.h"

namespace quendral::testing {

// A computer that wakes when the test says so.
class FakeWakeObserver final : public WakeObserver {
public:
    void setOnWake(std::function<void()> onWake) override { onWake_ = std::move(onWake); }

    // The computer woke: the handler runs at once, as the real one runs on the main thread.
    void wake() {
        if (onWake_) onWake_();
    }
    bool isObserved() const { return static_cast<bool>(onWake_); }

private:
    std::function<void()> onWake_;
};

}  // namespace quendral::testing
