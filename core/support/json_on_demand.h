#pragma once

#include <simdjson.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading JSON with simdjson's on-demand parser straight into the program's
// own types, for the large inputs (the extension's tree reply, the state
// file): no document of the whole input is built beside what is read. A quick
// reader only reads what the general reader (json_reader.h) reads the same
// way; on anything else it declines, and its caller reads the input the
// general way, which also gives the typed error.
namespace quendral::json::onDemand {

namespace od = simdjson::ondemand;

// Leaves the input to the general reader.
struct Decline {};

// Which of an object's known keys were seen, so that a key given twice,
// whose value the general parser picks, is left to it.
class SeenKeys {
public:
    template <typename Key>
    void mark(Key key) {
        std::uint32_t bit = std::uint32_t{1} << static_cast<unsigned>(key);
        if (seen_ & bit) throw Decline{};
        seen_ |= bit;
    }

private:
    std::uint32_t seen_ = 0;
};

template <typename T>
T take(simdjson::simdjson_result<T>&& result) {
    T value;
    if (std::move(result).get(value) != simdjson::SUCCESS) throw Decline{};
    return value;
}

// Nesting as the general reader counts it: every array and object, the
// outermost value at depth 1. Declines past json::maxDepth.
void enter(int depth);

od::json_type typeOf(od::value& value);

// A null, which must be the whole literal: the parser types a value by its
// first byte.
bool isNull(od::value& value);

// A string's text, straight from the input when it holds no escape,
// otherwise unescaped (which checks the escapes). The view lives as long as
// the input and the parser.
std::string_view text(od::value& value);
std::string string(od::value& value);
// A member's name the same way.
std::string_view keyText(od::field& field);

// Absent and null read the same, as everywhere.
std::optional<std::string> optionalString(od::value& value);
std::optional<bool> optionalBool(od::value& value);
// A JSON integer within 64 bits; floats and larger numbers are the general
// reader's to judge.
std::optional<std::int64_t> optionalInteger(od::value& value);
std::optional<double> optionalNumber(od::value& value);

// A value the general reader requires: absent or null, it is the general
// reader's to refuse.
template <typename T>
T required(std::optional<T> value) {
    if (!value) throw Decline{};
    return std::move(*value);
}

// A value no reader takes, at `depth` were it an array or object: walked
// through without recursion, every scalar and name checked, so that nothing
// the general reader refuses passes here unseen.
void skip(od::value& value, int depth);

// A member's name that a reader takes, and the key it reads it by.
template <typename Key>
struct KnownName {
    std::string_view name;
    Key key;
};

// Every member of `object`, at `depth` (the object's own), in the input's
// order: one with a name of `names` goes to `read(key, value)`, each key once
// (a name given twice, whose value the general parser picks, is left to it);
// every other member is skipped.
template <typename Key, std::size_t count, typename Read>
void forEachMember(od::object& object, int depth, const KnownName<Key> (&names)[count], Read&& read) {
    SeenKeys seen;
    for (auto result : object) {
        od::field field = take(std::move(result));
        std::string_view name = keyText(field);
        auto known = std::find_if(std::begin(names), std::end(names),
                                  [name](const KnownName<Key>& entry) { return entry.name == name; });
        if (known == std::end(names)) {
            skip(field.value(), depth + 1);
            continue;
        }
        seen.mark(known->key);
        read(known->key, field.value());
    }
}

// The same for a value, which must be an object.
template <typename Key, std::size_t count, typename Read>
void forEachMember(od::value& value, int depth, const KnownName<Key> (&names)[count], Read&& read) {
    enter(depth);
    od::object object = take(value.get_object());
    forEachMember(object, depth, names, read);
}

// Every member of an object, at `depth`, read by `read(value, depth)` into a
// `Map` by name; a name the map holds already (given twice, or one the map
// takes as the same) is the general reader's to settle. Each goes in at the
// end first: files written from an ordered map come in its order, and then
// no entry needs a search.
template <typename Map, typename Read>
Map memberMap(od::value& value, int depth, Read&& read) {
    enter(depth);
    Map map;
    for (auto result : take(value.get_object())) {
        od::field field = take(std::move(result));
        std::string name(keyText(field));
        std::size_t size = map.size();
        map.emplace_hint(map.end(), std::move(name), read(field.value(), depth + 1));
        if (map.size() == size) throw Decline{};
    }
    return map;
}

// Every element of an array, at `depth`, read by `read(value, depth)`.
template <typename Read>
auto elements(od::value& value, int depth, Read&& read) -> std::vector<decltype(read(value, depth))> {
    enter(depth);
    std::vector<decltype(read(value, depth))> result;
    for (auto element : take(value.get_array())) {
        od::value item = take(std::move(element));
        result.push_back(read(item, depth + 1));
    }
    return result;
}

// The parser reads up to this many bytes past the end of its input.
inline constexpr std::size_t padding = simdjson::SIMDJSON_PADDING;

// The whole input as one object: the parser's document of the bytes, `read`
// given its top object, and nothing allowed after it. Nothing when the parser
// refuses the bytes or `read` declines. `allocated`: the bytes readable from
// the input's start, when its holder keeps room past its end (a string's
// capacity); with `padding` bytes of room the input is read in place, else
// from a padded copy.
template <typename Read>
auto readObject(std::string_view input, std::size_t allocated, Read read)
    -> std::optional<decltype(read(std::declval<od::object&>()))> {
    // A byte order mark the general parser skips; what follows it is the same.
    if (input.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    simdjson::padded_string copy;
    simdjson::padded_string_view bytes(input.data(), input.size(), allocated);
    if (allocated < input.size() + padding) {
        copy = simdjson::padded_string(input);
        bytes = copy;
    }
    od::parser parser;
    od::document document;
    if (parser.iterate(bytes).get(document) != simdjson::SUCCESS) return std::nullopt;
    try {
        od::object top = take(document.get_object());
        auto result = read(top);
        if (document.current_location().error() != simdjson::OUT_OF_BOUNDS) return std::nullopt;
        return result;
    } catch (const Decline&) {
        return std::nullopt;
    }
}

}  // namespace quendral::json::onDemand
