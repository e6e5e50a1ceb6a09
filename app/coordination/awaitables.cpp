#include "app/coordination/awaitables.h"

namespace quendral::async {
namespace {

// The frame of this coroutine keeps `body` (and what a lambda coroutine
// captured) alive until the started coroutine ends; the frame frees itself.
QCoro::Task<> run(std::function<QCoro::Task<>()> body) {
    QCoro::Task<> started = body();
    co_await started;
}

}  // namespace

void startLater(Executor& main, std::function<QCoro::Task<>()> body) {
    main.post([body = std::move(body)]() mutable { [[maybe_unused]] QCoro::Task<> started = run(std::move(body)); });
}

void Sleep::await_suspend(std::coroutine_handle<> coroutine) {
    auto resumer = std::make_shared<Resumer>(coroutine);
    Executor& main = main_;
    if (delay_ <= Clock::Duration::zero()) {
        main.post([resumer] { resumer->resume(); });
        return;
    }
    Timer timer = clock_.schedule(kind_, delay_, [resumer] { resumer->resume(); });
    wakeKey_ = handle_.onCancel([resumer, timer, &main]() mutable {
        timer.cancel();
        main.post([resumer] { resumer->resume(); });
    });
}

void Sleep::await_resume() noexcept {
    if (wakeKey_) handle_.forget(*wakeKey_);
}

}  // namespace quendral::async
