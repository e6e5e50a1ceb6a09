/*
 * Polls the processes under procRoot_ on the awake clock and compares each set of running
 * catalogue browsers with the set from the last look. The difference becomes launch reports.
 */
#include "platform/process_launch_observer.h"

#include <utility>
#include <vector>

#include "core/model/browser.h"
#include "platform/process_table.h"

namespace quendral {

ProcessLaunchObserver::ProcessLaunchObserver(Clock& clock, std::filesystem::path procRoot, Clock::Duration interval)
    : clock_(clock), procRoot_(std::move(procRoot)), interval_(interval) {}

ProcessLaunchObserver::~ProcessLaunchObserver() {
    next_.cancel();
}

void ProcessLaunchObserver::start() {
    if (started_) return;
    started_ = true;
    // Seeding here means browsers already running at start are never reported.
    running_ = runningBrowsers();
    // Nothing is launched while the computer sleeps.
    next_ = clock_.schedule(ClockKind::awake, interval_, [this] { look(); });
}

std::set<std::string> ProcessLaunchObserver::runningBrowsers() const {
    std::set<std::string> browsers;
    for (const ProcessTable::Process& process : ProcessTable::running(procRoot_)) {
        if (const Browser* browser = Browser::withExecutable(process.executable)) browsers.insert(browser->id);
    }
    return browsers;
}

void ProcessLaunchObserver::look() {
    std::set<std::string> now = runningBrowsers();
    std::vector<std::string> launched;
    for (const std::string& id : now) {
        // Example: last look {a}, now {a, b}: only b is reported. A browser that quits and
        // restarts between two looks is missed.
        if (!running_.contains(id)) launched.push_back(Browser::withID(id)->bundleIdentifier);
    }
    running_ = std::move(now);
    // The next look is scheduled before the callbacks run; next_ is cancelled in the destructor.
    next_ = clock_.schedule(ClockKind::awake, interval_, [this] { look(); });
    for (const std::string& identifier : launched) {
        if (onLaunch_) onLaunch_(identifier);
    }
}

}  // namespace quendral
