#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/support/json_fwd.h"

namespace quendral::json {

// Deeper nesting fails the read instead of exhausting the stack later.
inline constexpr int maxDepth = 512;

class JsonReadError : public std::runtime_error {
public:
    enum class Kind { syntax, tooDeep, missingKey, typeMismatch, invalidValue };
    JsonReadError(Kind kind, const std::string& message)
        : std::runtime_error(message), kind(kind) {}
    Kind kind;
};

// Parses UTF-8 JSON text; malformed text or nesting past maxDepth throws.
Value parse(std::string_view text);

// Throws typeMismatch unless the value is an object; `what` names it in the message.
const Value& expectObject(const Value& value, std::string_view what = "value");
const Value& expectArray(const Value& value, std::string_view what = "value");

// The value of a key, or nullptr when the key is absent or null.
const Value* field(const Value& object, std::string_view key);

// Typed access: absent and null read the same; any other type than the one asked
// for throws typeMismatch. Integers must be JSON integers, never floats or booleans.
std::optional<std::string> optionalString(const Value& object, std::string_view key);
std::optional<double> optionalNumber(const Value& object, std::string_view key);
std::optional<bool> optionalBool(const Value& object, std::string_view key);
std::optional<std::int64_t> optionalInteger(const Value& object, std::string_view key);
const Value* optionalArray(const Value& object, std::string_view key);
const Value* optionalObject(const Value& object, std::string_view key);

std::string requiredString(const Value& object, std::string_view key);
double requiredNumber(const Value& object, std::string_view key);
bool requiredBool(const Value& object, std::string_view key);
std::int64_t requiredInteger(const Value& object, std::string_view key);
const Value& requiredArray(const Value& object, std::string_view key);
const Value& requiredObject(const Value& object, std::string_view key);

// The same checks for a value on its own (an array element, a map value).
std::string asString(const Value& value, std::string_view what = "value");
double asNumber(const Value& value, std::string_view what = "value");
bool asBool(const Value& value, std::string_view what = "value");
std::int64_t asInteger(const Value& value, std::string_view what = "value");

}  // namespace quendral::json
