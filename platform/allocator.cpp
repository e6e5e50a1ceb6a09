#include "platform/allocator.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quendral {

namespace {

constexpr int largeBlockBytes = 128 * 1024;

}  // namespace

void Allocator::releaseFreeMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void Allocator::mapLargeBlocksApart() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, largeBlockBytes);
#endif
}

}  // namespace quendral
