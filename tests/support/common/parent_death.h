#pragma once

#include <sys/types.h>

namespace quendral::testing {

// For a child a test just forked, before it runs its program: the child is
// killed when the test process ends, however it ends (a time-out's SIGKILL
// too), so that no server, window manager or application outlives the run.
// `parent` is the test's process id, taken before the fork: should the test
// have ended already, the child ends at once. Safe after fork.
//
// The kernel sends the signal when the thread that forked ends: fork from
// a thread that lasts as long as the child may run (a test's main thread).
void endWithParent(pid_t parent) noexcept;

}  // namespace quendral::testing
