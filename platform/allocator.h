#pragma once

namespace quendral {

// The C library's memory allocator, as far as the application asks anything
// of it.
struct Allocator {
    // Gives what is free in every arena back to the system. A worker thread's
    // arena otherwise keeps the peak of the work it ran for as long as the
    // process lives. Does nothing where the allocator has no such call.
    static void releaseFreeMemory();
    // Has every thread allocate from the one main arena. A worker's own
    // arena keeps memory that releaseFreeMemory cannot give back (the end of
    // its heap), so each worker that ran a sync would hold on to that sync's
    // peak. To be called first thing in main, before any thread starts.
    static void useOneArena();
};

}  // namespace quendral
