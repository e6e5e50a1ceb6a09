#include "platform/allocator.h"

// The build says which allocator the programs link; nothing here guesses it
// from what some header happened to define first.
#if !defined(QUENDRAL_JEMALLOC)
#error "QUENDRAL_JEMALLOC must be set to 0 or 1 by the build"
#endif

#if QUENDRAL_JEMALLOC
#include <jemalloc/jemalloc.h>

// Read by jemalloc before main; MALLOC_CONF in the environment still goes on
// top. One arena: a run's pages, freed, serve the next run whichever pool
// thread takes it, where one arena per thread held a peak each and faulted
// fresh pages in for every run. No decay on a timer: freed pages stay for the
// runs' reuse and are given back once, when the runs have stopped for a
// while, by releaseFreeMemory, instead of being handed back and faulted in
// again while a run still works or by the next run of a burst.
const char* malloc_conf = "narenas:1,dirty_decay_ms:-1,muzzy_decay_ms:-1";
#endif

namespace quendral {

bool Allocator::releaseFreeMemory() {
#if QUENDRAL_JEMALLOC
    static_assert(MALLCTL_ARENAS_ALL == 4096, "the name below addresses every arena");
    // Unlike glibc's malloc_trim, which holds an arena's one lock while it
    // walks all of it, this leaves the threads allocating meanwhile (the main
    // thread among them) free to go on.
    return mallctl("arena.4096.purge", nullptr, nullptr, nullptr, 0) == 0;
#else
    return false;
#endif
}

}  // namespace quendral
