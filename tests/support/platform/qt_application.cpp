/*
 * Creates one QCoreApplication per process on demand, and runs the event loop until a condition
 * holds, polling the condition on a timer.
 */
#include "tests/support/platform/qt_application.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace quendral::testing {

void ensureQtApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    // Static because QCoreApplication keeps references to argc and argv for its whole lifetime.
    static int argc = 1;
    static char name[] = "quendral-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

bool processEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    if (done()) return true;
    QEventLoop loop;
    // Other threads may make `done` true without posting anything, so look
    // again every few milliseconds.
    QTimer check;
    check.setInterval(std::chrono::milliseconds(2));
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    check.start();
    // The guard quits the loop at the limit; the final done() then reports whether the condition
    // holds anyway.
    guard.start(limit);
    loop.exec();
    return done();
}

}  // namespace quendral::testing
