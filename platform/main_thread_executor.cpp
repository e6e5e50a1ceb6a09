#include "platform/main_thread_executor.h"

#include <stdexcept>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace quendral {

namespace {

QCoreApplication& application() {
    auto* app = QCoreApplication::instance();
    if (app == nullptr) throw std::logic_error("the main thread executor needs a QCoreApplication");
    return *app;
}

}  // namespace

void MainThreadExecutor::post(std::function<void()> work) {
    // The application object lives as long as the event loop, so a queued
    // call is never dropped because its context went away.
    QMetaObject::invokeMethod(&application(), std::move(work), Qt::QueuedConnection);
}

bool MainThreadExecutor::isCurrentThread() const {
    return QThread::currentThread() == application().thread();
}

}  // namespace quendral
