#include "platform/worker_pool_executor.h"

#include <utility>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThreadPool>

namespace quendral {

WorkerPoolExecutor::WorkerPoolExecutor(std::function<void()> afterWork) : afterWork_(std::move(afterWork)) {}

void WorkerPoolExecutor::post(std::function<void()> work) {
    QThreadPool::globalInstance()->start([work = std::move(work), afterWork = afterWork_] {
        work();
        if (afterWork) afterWork();
    });
}

bool WorkerPoolExecutor::drain(std::chrono::milliseconds limit) {
    constexpr int slice = 20;  // milliseconds between the pool and the events
    QDeadlineTimer deadline(limit);
    QThreadPool& pool = *QThreadPool::globalInstance();
    while (true) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, slice);
        if (pool.waitForDone(slice)) {
            // What the last work handed back to the main thread is handled
            // too; that may have posted more.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (pool.waitForDone(0)) return true;
        }
        if (deadline.hasExpired()) return false;
    }
}

}  // namespace quendral
