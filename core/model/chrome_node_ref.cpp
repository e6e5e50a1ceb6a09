/*
 * Reads and writes ChromeNodeRef as an object with exactly one key, "existing" or "created", whose
 * value is an object holding the text under "_0". fromJson and toJson are inverses for this shape.
 */
#include "core/model/chrome_node_ref.h"

#include "core/support/json_reader.h"
#include "core/support/json_writer.h"

namespace quendral {

ChromeNodeRef ChromeNodeRef::fromJson(const json::Value& value) {
    json::expectObject(value, "node reference");
    const json::Value* existing = json::field(value, "existing");
    const json::Value* created = json::field(value, "created");
    // True when both keys or neither are present; either way the reference is ambiguous and is
    // rejected.
    if ((existing == nullptr) == (created == nullptr)) {
        throw json::JsonReadError(json::JsonReadError::Kind::typeMismatch,
                                  "Invalid number of keys found, expected one.");
    }
    const json::Value& payload = json::expectObject(existing ? *existing : *created, "node reference payload");
    std::string text = json::requiredString(payload, "_0");
    return existing ? ChromeNodeRef::existing(std::move(text)) : ChromeNodeRef::created(std::move(text));
}

json::Ordered ChromeNodeRef::toJson() const {
    json::Ordered payload = json::Ordered::object();
    payload["_0"] = value;
    json::Ordered object = json::Ordered::object();
    object[isCreated() ? "created" : "existing"] = std::move(payload);
    return object;
}

}  // namespace quendral
