#include "platform/worker_pool_executor.h"

#include <utility>

#include <QThreadPool>

namespace quendral {

void WorkerPoolExecutor::post(std::function<void()> work) {
    QThreadPool::globalInstance()->start(std::move(work));
}

}  // namespace quendral
