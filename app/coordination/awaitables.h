#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <qcoro/qcorotask.h>

#include "app/bridge/chrome_hub.h"
#include "app/coordination/task_handle.h"
#include "platform/clock.h"
#include "platform/executor.h"

// The coordinator's steps are coroutines on the main thread. They wait only
// through the awaitables here, each of which resumes its coroutine on the
// main thread from work the injected clock or executors run, so tests drive
// every wait with the fakes. The main thread never blocks on a future.
//
// Name an awaitable (or a task) before awaiting it, never `co_await F(...)`
// on a temporary with a destructor: g++ 12 can destroy such temporaries of a
// co_await expression twice.
namespace quendral::async {

// Starts `body` on a later turn of the main thread, never inside the caller.
// The coroutine owns itself once started and ends on its own.
void startLater(Executor& main, std::function<QCoro::Task<>()> body);

// One coroutine handle resumed at most once, by whichever comes first.
class Resumer {
public:
    explicit Resumer(std::coroutine_handle<> handle) : handle_(handle) {}
    void resume() {
        if (std::exchange(resumed_, true)) return;
        handle_.resume();
    }

private:
    std::coroutine_handle<> handle_;
    bool resumed_ = false;
};

// `co_await async::Sleep(...)`: waits `delay` on one of the clocks. Ends early,
// on a later turn of the main thread, when `handle` is cancelled; either way
// it ends normally and the caller looks at the handle. No delay, or one not
// above zero, ends on the next turn.
class Sleep {
public:
    Sleep(Clock& clock, Executor& main, ClockKind kind, Clock::Duration delay, TaskHandle handle)
        : clock_(clock), main_(main), kind_(kind), delay_(delay), handle_(std::move(handle)) {}

    bool await_ready() const noexcept { return handle_.isCancelled(); }
    void await_suspend(std::coroutine_handle<> coroutine);
    void await_resume() noexcept;

private:
    Clock& clock_;
    Executor& main_;
    ClockKind kind_;
    Clock::Duration delay_;
    TaskHandle handle_;
    std::optional<std::uint64_t> wakeKey_;
};

// `co_await async::HubRequest(...)`: sends one request through the hub and
// gives how it ended (the reply, or the ChromeRequestError), on the main
// thread. The hub ends every request: by reply, time-out, disconnection or
// its shutdown.
template <ExtensionRequest Request>
class HubRequest {
public:
    HubRequest(ChromeHub& hub, Request request, ChromeHub::ConnectionID connection, Clock::Duration timeout)
        : hub_(hub), request_(std::move(request)), connection_(std::move(connection)), timeout_(timeout) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> coroutine) {
        hub_.request(request_, connection_, timeout_, [this, coroutine](RequestResult result) {
            result_.emplace(std::move(result));
            coroutine.resume();
        });
    }
    RequestResult await_resume() { return std::move(*result_); }

private:
    ChromeHub& hub_;
    Request request_;
    ChromeHub::ConnectionID connection_;
    Clock::Duration timeout_;
    std::optional<RequestResult> result_;
};

// `co_await async::OnWorker(pool, main, work)`: runs `work` on the worker
// pool and gives its result on the main thread, or throws what it threw.
template <typename Work>
class OnWorker {
public:
    using Result = std::invoke_result_t<Work&>;

    OnWorker(Executor& pool, Executor& main, Work work) : pool_(pool), main_(main), work_(std::move(work)) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> coroutine) {
        pool_.post([this, coroutine] {
            try {
                if constexpr (std::is_void_v<Result>) {
                    work_();
                    outcome_.template emplace<1>();
                } else {
                    outcome_.template emplace<1>(work_());
                }
            } catch (...) {
                outcome_.template emplace<2>(std::current_exception());
            }
            // Posting hands what the worker wrote to the main thread.
            main_.post([coroutine] { coroutine.resume(); });
        });
    }
    Result await_resume() {
        if (outcome_.index() == 2) std::rethrow_exception(std::get<2>(outcome_));
        if constexpr (!std::is_void_v<Result>) return std::move(std::get<1>(outcome_));
    }

private:
    using Value = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;

    Executor& pool_;
    Executor& main_;
    Work work_;
    std::variant<std::monostate, Value, std::exception_ptr> outcome_;
};

}  // namespace quendral::async
