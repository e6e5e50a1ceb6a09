#pragma once

#include <chrono>
#include <functional>

namespace quendral::testing {

// Makes sure a QCoreApplication exists (one per test process, created on the
// first call, on the calling thread, which must be the main thread).
void ensureQtApplication();

// As the first member of a test fixture: the application exists before the
// members that need it (clocks, executors) are built.
struct QtApplicationReady {
    QtApplicationReady() { ensureQtApplication(); }
};

// Runs the Qt event loop until `done` holds or `limit` passes; returns done().
// The limit is only a guard against a hang, never what a test waits for.
bool processEventsUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace quendral::testing
