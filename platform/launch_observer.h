#pragma once

#include <functional>
#include <string>

namespace quendral {

// Tells when a supported browser was launched. Injected so that tests launch.
class LaunchObserver {
public:
    virtual ~LaunchObserver() = default;

    // Called on the main thread with the launched browser's bundle
    // identifier (the catalogue's); nothing until set.
    virtual void setOnLaunch(std::function<void(const std::string& bundleIdentifier)> onLaunch) = 0;
};

}  // namespace quendral
