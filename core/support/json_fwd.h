#pragma once

// The JSON value types by name only, for headers that declare readers and
// writers; the sources that build or read values include json_reader.h or
// json_writer.h.

#include <nlohmann/json_fwd.hpp>

namespace quendral::json {

// What is read: keys in any order.
using Value = nlohmann::json;
// What is built for writing: keys stay in the order they were inserted.
using Ordered = nlohmann::ordered_json;

// Writes JSON text as it goes (json_writer.h).
class PrettyStream;

}  // namespace quendral::json
