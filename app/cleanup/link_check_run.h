#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/cleanup/link_checker.h"
#include "platform/executor.h"

namespace quendral {

// One link check on a thread of its own. Its progress and its answers reach
// the main thread only as work posted there, never waited for, so the main
// thread may stop and join the check at any time without a deadlock.
class LinkCheckRun {
public:
    // Both run on the main thread, from posted work that may arrive after the
    // run object is gone: they must not refer to it.
    using Progress = std::function<void(int answers)>;
    using Finished = std::function<void(LinkChecker::Results answers)>;

    // Starts at once. `main` must outlive the posted work.
    LinkCheckRun(LinkChecker checker, std::vector<std::string> addresses, Executor& main, Progress progress,
                 Finished finished);
    // Stops the check and waits for its thread.
    ~LinkCheckRun();
    LinkCheckRun(const LinkCheckRun&) = delete;
    LinkCheckRun& operator=(const LinkCheckRun&) = delete;

    // Starts nothing new and ends the requests under way; the answers found
    // so far are still posted. Returns at once.
    void stop() { thread_.request_stop(); }
    bool isStopped() const { return thread_.get_stop_token().stop_requested(); }

private:
    std::jthread thread_;
};

}  // namespace quendral
