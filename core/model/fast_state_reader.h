#pragma once

#include <optional>
#include <string_view>

#include "core/model/sync_state.h"

namespace quendral {

// Reads state.json straight from simdjson's parse into a SyncState, without
// a generic JSON tree in between: the file holds a link per bookmark, and
// that tree of it weighs several times the file and the state together. It
// reads exactly what SyncState::fromJson reads; for anything that reader
// refuses, for the few inputs whose reading depends on the general parser's
// choices (a key given twice, a byte order mark), and for a batch in flight
// (rare, and small), it gives nothing and the caller reads the file the
// general way, which also gives the typed error.
struct FastStateReader {
    // `allocated`: the bytes readable from the start, when their holder keeps
    // room past the end (a string's capacity), which spares a copy.
    static std::optional<SyncState> read(std::string_view bytes, std::size_t allocated = 0);
};

}  // namespace quendral
