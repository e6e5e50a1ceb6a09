#pragma once

#include <functional>

namespace quendral {

// Tells when the computer woke from sleep. Injected so that tests wake it.
class WakeObserver {
public:
    virtual ~WakeObserver() = default;

    // Called on the main thread after each wake; nothing until set.
    virtual void setOnWake(std::function<void()> onWake) = 0;
};

}  // namespace quendral
