#pragma once

#include <cstddef>
#include <string>

#include "bench/support/realistic_tree.h"

namespace quendral::bench {

// The inputs of a case in the forms a sync finds them: Safari's file and the
// reply as bytes, the links as the state file holds them; `reference` and
// `target` stay empty. They are made in a child, so that nothing the
// generator leaves behind, in memory or in the allocator's free lists, weighs
// on what is measured. With SYNC_BENCH_INPUTS naming a folder, they are kept
// there and read back by later runs (making the trees of a million bookmarks
// takes most of a minute).
SyncInput keptInput(SyncCase which, int bookmarks);

// The file's bytes, with `room` bytes allocated past their end.
std::string readAll(const std::string& path, std::size_t room = 0);
void writeAll(const std::string& path, const std::string& bytes);

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:").
std::size_t statusKB(const char* field);
// Sets the process's high-water resident size back to its present one.
void resetPeak();

}  // namespace quendral::bench
