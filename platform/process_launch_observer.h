#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/clock.h"
#include "platform/launch_observer.h"

namespace quendral {

// Looks at the running processes every `interval` for the executables of the
// catalogue's browsers, and reports each browser that runs now and did not
// at the last look (a browser of many processes is one launch). The first
// look only learns what already runs.
class ProcessLaunchObserver final : public LaunchObserver {
public:
    static constexpr std::chrono::seconds defaultInterval{5};

    explicit ProcessLaunchObserver(Clock& clock, std::filesystem::path procRoot = "/proc",
                                   Clock::Duration interval = defaultInterval);
    ~ProcessLaunchObserver() override;
    ProcessLaunchObserver(const ProcessLaunchObserver&) = delete;
    ProcessLaunchObserver& operator=(const ProcessLaunchObserver&) = delete;

    void setOnLaunch(std::function<void(const std::string&)> onLaunch) override { onLaunch_ = std::move(onLaunch); }

    // Takes the first look at once and starts looking (once).
    void start();

private:
    // The catalogue ids of the browsers running now.
    std::set<std::string> runningBrowsers() const;
    void look();

    Clock& clock_;
    std::filesystem::path procRoot_;
    Clock::Duration interval_;
    bool started_ = false;
    std::set<std::string> running_;
    Timer next_;
    std::function<void(const std::string&)> onLaunch_;
};

}  // namespace quendral
