/*
 * Reads and writes a summary's four operation counts as a JSON object, rejecting any count that an
 * int cannot hold.
 */
#include "core/planning/sync_summary.h"

#include <cstdint>
#include <limits>
#include <string>

#include "core/support/json_reader.h"
#include "core/support/json_writer.h"

namespace quendral {
namespace {

// A value such as 3000000000 passes the integer read but would not survive the cast to int, so it
// fails the read here instead.
int count(const json::Value& object, std::string_view key) {
    std::int64_t value = json::requiredInteger(object, key);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        throw json::JsonReadError(json::JsonReadError::Kind::invalidValue,
                                  "summary count \"" + std::string(key) + "\" is out of range");
    }
    return static_cast<int>(value);
}

}  // namespace

SyncSummary SyncSummary::fromJson(const json::Value& value) {
    json::expectObject(value, "summary");
    // The arguments follow the field order (added, updated, moved, removed), and a braced list
    // evaluates them left to right.
    return {count(value, "added"), count(value, "updated"), count(value, "moved"), count(value, "removed")};
}

json::Ordered SyncSummary::toJson() const {
    json::Ordered object = json::Ordered::object();
    object["added"] = added;
    object["updated"] = updated;
    object["moved"] = moved;
    object["removed"] = removed;
    return object;
}

}  // namespace quendral
