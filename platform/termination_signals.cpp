/*
 * Forwards SIGTERM and SIGINT from a signal handler to the event loop through a nonblocking pipe.
 * The handler writes each signal number as a single byte, and a Qt socket notifier on the read end
 * calls readSignals, which passes each byte to onSignal. A global atomic holds the write end; the
 * constructor claims it and the destructor releases it, which keeps at most one instance alive.
 */
#include "platform/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include <QSocketNotifier>

namespace quendral {
namespace {

// A signal handler can reach nothing but globals: the write end of the pipe
// of the one TerminationSignals there is, or -1.
std::atomic<int> signalPipe{-1};

extern "C" void forwardSignal(int signal) {
    // The handler may interrupt code that is about to read errno, and write can change it.
    int savedErrno = errno;
    unsigned char number = static_cast<unsigned char>(signal);
    int fd = signalPipe.load();
    // A full pipe already holds a signal to act on: dropping this one is fine.
    if (fd >= 0) [[maybe_unused]] ssize_t written = ::write(fd, &number, 1);
    errno = savedErrno;
}

constexpr int handled[] = {SIGTERM, SIGINT};

}  // namespace

struct TerminationSignals::PreviousActions {
    struct sigaction actions[std::size(handled)] = {};
};

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal)
    : onSignal_(std::move(onSignal)), previous_(std::make_unique<PreviousActions>()) {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
    int none = -1;
    // Claims the slot atomically. If another instance holds it, the new pipe is closed before the
    // throw.
    if (!signalPipe.compare_exchange_strong(none, pipe_[1])) {
        ::close(pipe_[0]);
        ::close(pipe_[1]);
        throw std::logic_error("only one TerminationSignals may exist at a time");
    }
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readSignals(); });
    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls elsewhere resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    // Each previous action is saved at the same index as in handled, for the destructor to
    // restore.
    for (std::size_t i = 0; i < std::size(handled); ++i) ::sigaction(handled[i], &action, &previous_->actions[i]);
}

TerminationSignals::~TerminationSignals() {
    // Handlers are restored before the global is cleared and the pipe closed, so forwardSignal is
    // no longer installed once its pipe is gone.
    for (std::size_t i = 0; i < std::size(handled); ++i) ::sigaction(handled[i], &previous_->actions[i], nullptr);
    signalPipe.store(-1);
    notifier_.reset();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void TerminationSignals::readSignals() {
    unsigned char numbers[16];
    for (;;) {
        ssize_t length = ::read(pipe_[0], numbers, sizeof numbers);
        if (length < 0 && errno == EINTR) continue;
        // A nonblocking read fails with EAGAIN once the pipe is empty, which ends the drain.
        if (length <= 0) return;
        for (ssize_t i = 0; i < length; ++i) {
            if (onSignal_) onSignal_(numbers[i]);
        }
    }
}

}  // namespace quendral
