#pragma once

#include <functional>
#include <string>
#include <utility>

#include "platform/launch_observer.h"
#include "platform/wake_observer.h"

namespace quendral::testing {

// The computer wakes when the test says so.
class FakeWakeObserver final : public WakeObserver {
public:
    void setOnWake(std::function<void()> onWake) override { onWake_ = std::move(onWake); }
    void wake() {
        if (onWake_) onWake_();
    }
    // Whether someone listens for wakes.
    bool isObserved() const { return static_cast<bool>(onWake_); }

private:
    std::function<void()> onWake_;
};

// Browsers are launched when the test says so.
class FakeLaunchObserver final : public LaunchObserver {
public:
    void setOnLaunch(std::function<void(const std::string&)> onLaunch) override { onLaunch_ = std::move(onLaunch); }
    void launch(const std::string& bundleIdentifier) {
        if (onLaunch_) onLaunch_(bundleIdentifier);
    }
    // Whether someone listens for launches.
    bool isObserved() const { return static_cast<bool>(onLaunch_); }

private:
    std::function<void(const std::string&)> onLaunch_;
};

}  // namespace quendral::testing
