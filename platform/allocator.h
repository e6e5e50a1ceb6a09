#pragma once

namespace quendral {

// The C library's memory allocator, as far as the application asks anything
// of it.
struct Allocator {
    // Gives what is free in every arena back to the system. A worker thread's
    // arena otherwise keeps the peak of the work it ran for as long as the
    // process lives. Does nothing where the allocator has no such call.
    static void releaseFreeMemory();
    // Has every block of 128 KiB or more mapped on its own, so that it goes
    // back to the system when freed. The allocator otherwise raises that
    // bound to the largest such block freed, and with it the free space it
    // keeps at the end of each arena: a sync's large buffers (messages, the
    // state file's text) then stay in the workers' arenas, where
    // releaseFreeMemory cannot give back the end of a worker's heap. To be
    // called first thing in main, before any thread starts.
    static void mapLargeBlocksApart();
};

}  // namespace quendral
