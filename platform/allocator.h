#pragma once

namespace quendral {

// The C library's memory allocator, as far as the application asks anything
// of it.
struct Allocator {
    // Gives what is free in every arena back to the system. A worker thread's
    // arena otherwise keeps the peak of the work it ran for as long as the
    // process lives. Does nothing where the allocator has no such call.
    static void releaseFreeMemory();
};

}  // namespace quendral
