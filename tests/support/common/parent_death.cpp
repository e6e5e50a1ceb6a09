#include "tests/support/common/parent_death.h"

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace quendral::testing {

void endWithParent(pid_t parent) noexcept {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Ended between the fork and the line above: no signal will come.
    if (::getppid() != parent) ::raise(SIGKILL);
}

}  // namespace quendral::testing
