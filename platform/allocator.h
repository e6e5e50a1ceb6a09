#pragma once

namespace quendral {

// The memory allocator the application runs on, as far as the application
// asks anything of it. The programs users run allocate with jemalloc, which
// can give an idle arena's free pages back while other threads go on
// allocating; the sanitizers' builds keep their own allocator.
struct Allocator {
    // Gives the free pages of every arena back to the system, and true; false
    // where this build's allocator has no such call. Without it, each worker
    // thread's arena keeps the peak of the work it ran for as long as the
    // process lives.
    static bool releaseFreeMemory();
};

}  // namespace quendral
