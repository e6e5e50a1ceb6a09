/*
 * Parses JSON text into the tree type Value and reads typed values out of it. Every failure is a
 * JsonReadError whose Kind tells why: syntax, too deep, missing key, wrong type or an integer out
 * of range. `parse` scans the text for nesting depth before the tree parser runs, so too-deep
 * input never reaches recursive code. The optional accessors go through `field`, which treats an
 * absent key and a null the same. Each required accessor wraps its optional one and turns
 * "nothing" into missingKey.
 */
#include "core/support/json_reader.h"

#include <limits>

namespace quendral::json {
namespace {

using Kind = JsonReadError::Kind;

std::string quoted(std::string_view key) {
    return "\"" + std::string(key) + "\"";
}

[[noreturn]] void mismatch(std::string_view what, std::string_view expected) {
    throw JsonReadError(Kind::typeMismatch,
                        std::string(what) + ": expected " + std::string(expected));
}

[[noreturn]] void missing(std::string_view key) {
    throw JsonReadError(Kind::missingKey, "missing key " + quoted(key));
}

// Counts bracket nesting outside strings. The parser keeps its own stack, but
// everything that walks the result recursively afterwards (writing, converting)
// must not meet a tree deeper than the cap. A linear scan keeps the plain
// parser, which is far faster on long flat arrays than the callback one.
void checkDepth(std::string_view text) {
    // Only brackets outside strings count. In `["[\"]"]` the inner bracket and the escaped quote
    // are skipped, because `escaped` swallows the byte after a backslash, so the depth reached is
    // 1.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // The 513th nested opener throws, since maxDepth is 512; closing brackets at depth 0
            // leave depth at 0 instead of going negative.
            if (++depth > maxDepth) {
                throw JsonReadError(Kind::tooDeep,
                                    "JSON nested deeper than " + std::to_string(maxDepth) + " levels");
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
}

}  // namespace

Value parse(std::string_view text) {
    // The scan runs first, so text that is both too deep and malformed reports tooDeep, not
    // syntax.
    checkDepth(text);
    try {
        return Value::parse(text.begin(), text.end());
    } catch (const Value::exception& error) {  // also a number too large for a double
        throw JsonReadError(Kind::syntax, std::string("malformed JSON: ") + error.what());
    }
}

const Value& expectObject(const Value& value, std::string_view what) {
    if (!value.is_object()) mismatch(what, "an object");
    return value;
}

const Value& expectArray(const Value& value, std::string_view what) {
    if (!value.is_array()) mismatch(what, "an array");
    return value;
}

const Value* field(const Value& object, std::string_view key) {
    // Asking for a key of a non-object throws typeMismatch, with a message like `value holding
    // "id": expected an object`.
    expectObject(object, "value holding " + quoted(key));
    auto found = object.find(key);
    // A present null is reported exactly as a missing key, so optional readers return nothing and
    // required ones throw missingKey.
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

std::string asString(const Value& value, std::string_view what) {
    if (!value.is_string()) mismatch(what, "a string");
    return value.get<std::string>();
}

double asNumber(const Value& value, std::string_view what) {
    if (!value.is_number()) mismatch(what, "a number");
    return value.get<double>();
}

bool asBool(const Value& value, std::string_view what) {
    if (!value.is_boolean()) mismatch(what, "a boolean");
    return value.get<bool>();
}

std::int64_t asInteger(const Value& value, std::string_view what) {
    // The tree keeps non-negative integers as unsigned, so the range is checked here:
    // 9223372036854775807 passes, while 9223372036854775808 throws invalidValue instead of
    // wrapping negative.
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw JsonReadError(Kind::invalidValue, std::string(what) + ": integer out of range");
        }
        return static_cast<std::int64_t>(number);
    }
    // What remains must be a signed integer; a float such as 1.0 or a boolean throws typeMismatch.
    if (!value.is_number_integer()) mismatch(what, "an integer");
    return value.get<std::int64_t>();
}

std::optional<std::string> optionalString(const Value& object, std::string_view key) {
    const Value* value = field(object, key);
    if (!value) return std::nullopt;
    // The quoted key becomes `what`, so a wrong type reads `"name": expected a string`.
    return asString(*value, quoted(key));
}

std::optional<double> optionalNumber(const Value& object, std::string_view key) {
    const Value* value = field(object, key);
    if (!value) return std::nullopt;
    return asNumber(*value, quoted(key));
}

std::optional<bool> optionalBool(const Value& object, std::string_view key) {
    const Value* value = field(object, key);
    if (!value) return std::nullopt;
    return asBool(*value, quoted(key));
}

std::optional<std::int64_t> optionalInteger(const Value& object, std::string_view key) {
    const Value* value = field(object, key);
    if (!value) return std::nullopt;
    return asInteger(*value, quoted(key));
}

const Value* optionalArray(const Value& object, std::string_view key) {
    const Value* value = field(object, key);
    // The returned pointer points into `object`'s tree and is valid only as long as that tree is.
    if (value) expectArray(*value, quoted(key));
    return value;
}

const Value* optionalObject(const Value& object, std::string_view key) {
    const Value* value = field(object, key);
    if (value) expectObject(*value, quoted(key));
    return value;
}

std::string requiredString(const Value& object, std::string_view key) {
    auto value = optionalString(object, key);
    // `missing` never returns, so the dereference below runs only when a value was found.
    if (!value) missing(key);
    return *value;
}

double requiredNumber(const Value& object, std::string_view key) {
    auto value = optionalNumber(object, key);
    if (!value) missing(key);
    return *value;
}

bool requiredBool(const Value& object, std::string_view key) {
    auto value = optionalBool(object, key);
    if (!value) missing(key);
    return *value;
}

std::int64_t requiredInteger(const Value& object, std::string_view key) {
    auto value = optionalInteger(object, key);
    if (!value) missing(key);
    return *value;
}

const Value& requiredArray(const Value& object, std::string_view key) {
    const Value* value = optionalArray(object, key);
    if (!value) missing(key);
    return *value;
}

const Value& requiredObject(const Value& object, std::string_view key) {
    const Value* value = optionalObject(object, key);
    if (!value) missing(key);
    return *value;
}

}  // namespace quendral::json
