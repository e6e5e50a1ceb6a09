/*
 * Helpers over an on-demand JSON parser that read values straight from the input buffer and throw
 * Decline for any value of the wrong shape, too deeply nested, or rejected by the parser. Strings
 * without escapes come back as views into the input rather than copies, so those views live only
 * as long as the buffer. Decimal numbers are converted again from their own text. skip walks any
 * value without recursion, reading every scalar as the typed readers would, so a value the caller
 * ignores is still checked in full.
 */
#include "core/support/json_on_demand.h"

#include <charconv>
#include <cstring>
#include <vector>

#include "core/support/json_reader.h"
#include "core/support/read_ahead.h"

namespace quendral::json::onDemand {
namespace {

// Files read whole and message payloads keep this room, so they parse in place.
static_assert(padding <= readAheadRoom);

// A scalar that is read for nothing, checked as the general reader checks it.
void checkScalar(od::value& value, od::json_type type) {
    // Each kind is read with the same call the typed readers below use, so a malformed scalar
    // fails here just as it would there. A container passed in is not a scalar and declines.
    switch (type) {
        case od::json_type::string: text(value); break;
        case od::json_type::number: take(value.get_number()); break;
        case od::json_type::boolean: take(value.get_bool()); break;
        case od::json_type::null: isNull(value); break;
        default: throw Decline{};
    }
}

// Only trailing blanks are removed, because the raw token starts at the value itself.
std::string_view trimmed(std::string_view token) {
    while (!token.empty() && (token.back() == ' ' || token.back() == '\n' || token.back() == '\r' ||
                              token.back() == '\t')) {
        token.remove_suffix(1);
    }
    return token;
}

// A number with a fraction or an exponent, which the parser has checked is
// JSON. Converted from its text rather than taken from the parser, whose
// value of a long decimal (19 digits or more) can be wrong without an error.
double decimal(std::string_view token) {
    double result = 0;
    auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), result);
    // The whole token must convert. For example, "1.5e3" gives 1500.
    if (error != std::errc{} || end != token.data() + token.size()) throw Decline{};
    return result;
}

}  // namespace

void enter(int depth) {
    // Callers pass the depth of the container being opened, so maxDepth itself is allowed and one
    // more declines.
    if (depth > json::maxDepth) throw Decline{};
}

od::json_type typeOf(od::value& value) {
    return take(value.type());
}

bool isNull(od::value& value) {
    // The type is checked first, so a value that is not null is left unread for the caller. A
    // token of null type that is_null does not confirm declines.
    if (typeOf(value) != od::json_type::null) return false;
    if (!take(value.is_null())) throw Decline{};
    return true;
}

std::string_view text(od::value& value) {
    // The parser's first pass has checked the bytes and found where every
    // string ends: the token runs from the opening quote to the next
    // structural character, so to the closing quote and any blanks.
    std::string_view token = trimmed(value.raw_json_token());
    if (token.size() >= 2 && token.front() == '"' && token.back() == '"') {
        std::string_view inner = token.substr(1, token.size() - 2);
        // With no backslash, the bytes between the quotes are the string itself. The raw string is
        // still read so that the parser moves past this value as it does after get_string.
        if (std::memchr(inner.data(), '\\', inner.size()) == nullptr) {
            take(value.get_raw_json_string());
            return inner;
        }
    }
    // Escapes are present, so get_string is used to unescape the string.
    return take(value.get_string());
}

std::string string(od::value& value) {
    return std::string(text(value));
}

std::string_view keyText(od::field& field) {
    // raw() starts just after the key's opening quote. Reaching a quote first gives the key as
    // written, with no copy. Reaching a backslash first falls back to the unescaped key.
    const char* start = field.key().raw();
    for (const char* at = start;; ++at) {
        if (*at == '"') return {start, static_cast<std::size_t>(at - start)};
        if (*at == '\\') return take(field.unescaped_key());
    }
}

std::optional<std::string> optionalString(od::value& value) {
    if (isNull(value)) return std::nullopt;
    return string(value);
}

std::optional<bool> optionalBool(od::value& value) {
    if (isNull(value)) return std::nullopt;
    return take(value.get_bool());
}

std::optional<std::int64_t> optionalInteger(od::value& value) {
    if (isNull(value)) return std::nullopt;
    od::number number = take(value.get_number());
    // Only signed integers are accepted: a value beyond int64, or one written with a fraction such
    // as 1.0, declines.
    if (number.get_number_type() != od::number_type::signed_integer) throw Decline{};
    return number.get_int64();
}

std::optional<double> optionalNumber(od::value& value) {
    if (isNull(value)) return std::nullopt;
    // The token is taken before get_number, because decimal needs its text.
    std::string_view token = trimmed(value.raw_json_token());
    od::number number = take(value.get_number());
    switch (number.get_number_type()) {
        case od::number_type::signed_integer: return static_cast<double>(number.get_int64());
        // A uint64 above 2^53 rounds to the nearest double.
        case od::number_type::unsigned_integer: return static_cast<double>(number.get_uint64());
        case od::number_type::floating_point_number: return decimal(token);
    }
    throw Decline{};
}

// Uses an explicit stack of levels instead of recursion, so deep input grows a vector rather than
// the call stack. Depth is counted on from the caller's depth.
void skip(od::value& top, int depth) {
    od::json_type type = typeOf(top);
    if (type != od::json_type::array && type != od::json_type::object) return checkScalar(top, type);
    struct Level {
        bool isObject;
        od::array_iterator arrayAt, arrayEnd;
        od::object_iterator objectAt, objectEnd;
        bool resume = false;
    };
    std::vector<Level> levels;
    auto open = [&](od::value& value, od::json_type kind, int at) {
        enter(at);
        Level level{kind == od::json_type::object, {}, {}, {}, {}};
        if (level.isObject) {
            od::object object = take(value.get_object());
            level.objectAt = take(object.begin());
            level.objectEnd = take(object.end());
        } else {
            od::array array = take(value.get_array());
            level.arrayAt = take(array.begin());
            level.arrayEnd = take(array.end());
        }
        levels.push_back(std::move(level));
    };
    open(top, type, depth);
    while (!levels.empty()) {
        Level& level = levels.back();
        // The children of the top level open at depth + 1. For example, skip at depth 3 on [[1]]
        // opens the outer array at 3 and the inner one at 4.
        int at = depth + static_cast<int>(levels.size());
        bool descended = false;
        if (level.isObject) {
            // resume means the iterator still points at the child that was just walked. The loop's
            // increment was skipped by the break, so it is done here before going on.
            if (level.resume) ++level.objectAt;
            level.resume = false;
            for (; level.objectAt != level.objectEnd; ++level.objectAt) {
                od::field field = take(*level.objectAt);
                // Reading the key checks its escapes, even though the key is not used.
                keyText(field);
                od::json_type kind = typeOf(field.value());
                if (kind == od::json_type::array || kind == od::json_type::object) {
                    level.resume = true;
                    open(field.value(), kind, at);
                    descended = true;
                    break;
                }
                checkScalar(field.value(), kind);
            }
        } else {
            if (level.resume) ++level.arrayAt;
            level.resume = false;
            for (; level.arrayAt != level.arrayEnd; ++level.arrayAt) {
                od::value element = take(*level.arrayAt);
                od::json_type kind = typeOf(element);
                if (kind == od::json_type::array || kind == od::json_type::object) {
                    level.resume = true;
                    open(element, kind, at);
                    descended = true;
                    break;
                }
                checkScalar(element, kind);
            }
        }
        // Only a level whose loop reached its end is finished. A level that has just opened a
        // child stays, to be resumed after that child.
        if (!descended) levels.pop_back();
    }
}

}  // namespace quendral::json::onDemand
