#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace quendral {

// Turns SIGTERM and SIGINT (logging out, a service manager, Ctrl-C) into a
// call on the thread of the event loop that creates it, so the application
// can quit in order. One may exist at a time; the signals' previous handling
// comes back when it goes.
class TerminationSignals {
public:
    explicit TerminationSignals(std::function<void(int signal)> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    void readSignals();

    std::function<void(int)> onSignal_;
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    struct PreviousActions;
    std::unique_ptr<PreviousActions> previous_;
};

}  // namespace quendral
