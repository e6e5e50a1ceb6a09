#pragma once

#include <functional>
#include <string>
#include <utility>

#include "platform/launch_observer.h"

namespace quendral::testing {

// Applications that launch when the test says so.
class FakeLaunchObserver final : public LaunchObserver {
public:
    void setOnLaunch(std::function<void(const std::string&)> onLaunch) override { onLaunch_ = std::move(onLaunch); }

    // An application with this bundle identifier was launched.
    void launch(const std::string& bundleIdentifier) {
        if (onLaunch_) onLaunch_(bundleIdentifier);
    }
    bool isObserved() const { return static_cast<bool>(onLaunch_); }

private:
    std::function<void(const std::string&)> onLaunch_;
};

}  // namespace quendral::testing
