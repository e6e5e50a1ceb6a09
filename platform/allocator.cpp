#include "platform/allocator.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quendral {

void Allocator::releaseFreeMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void Allocator::useOneArena() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace quendral
