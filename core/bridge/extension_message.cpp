/*
 * Reads the extension's messages into ExtensionMessage. read first tries FastMessageReader on the
 * raw payload; when that yields nothing, it parses the full JSON tree and fromJson reads it field
 * by field. The anonymous helpers check each field's JSON type and range and throw JsonReadError
 * on a mismatch. rawValue and kindFromRawValue map kinds to and from their wire names. expect
 * screens a reply's kind before a caller uses it, and applyResult turns an applied or applyResult
 * reply into an ApplyResult.
 */
#include "core/bridge/extension_message.h"

#include <array>
#include <limits>
#include <utility>

#include "core/bridge/chrome_request_error.h"
#include "core/bridge/fast_message_reader.h"

namespace quendral {
namespace {

using Kind = ExtensionMessage::Kind;
using json::JsonReadError;

// kindFromRawValue searches only this list, so an enum kind missing from it is never recognised
// when read.
constexpr std::array kinds{Kind::hello,   Kind::changed,     Kind::pong,  Kind::tree,
                           Kind::canonical, Kind::applied, Kind::applyResult, Kind::error};

Kind readKind(const json::Value& object) {
    std::string text = json::requiredString(object, "type");
    auto kind = ExtensionMessage::kindFromRawValue(text);
    // An unrecognised type rejects the whole message, so a reply of any other kind cannot be read
    // at all.
    if (!kind) throw JsonReadError(JsonReadError::Kind::invalidValue, "unknown message type \"" + text + "\"");
    return *kind;
}

std::optional<int> optionalInt(const json::Value& object, std::string_view key) {
    auto value = json::optionalInteger(object, key);
    // The value is checked against int's range before the narrowing cast, so a completed of
    // 3000000000 throws rather than wrapping to a negative count.
    if (value && (*value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())) {
        throw JsonReadError(JsonReadError::Kind::invalidValue, "\"" + std::string(key) + "\": integer out of range");
    }
    return value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
}

// Every element through `read`; absent stays absent.
template <typename Read>
auto optionalList(const json::Value& object, std::string_view key, Read read)
    -> std::optional<std::vector<decltype(read(std::declval<const json::Value&>()))>> {
    const json::Value* array = json::optionalArray(object, key);
    if (!array) return std::nullopt;
    std::vector<decltype(read(*array))> list;
    list.reserve(array->size());
    for (const json::Value& element : *array) list.push_back(read(element));
    return list;
}

// Every member's value through `read`, keyed by the member's name.
template <typename Read>
auto optionalMap(const json::Value& object, std::string_view key, Read read)
    -> std::optional<std::map<std::string, decltype(read(std::declval<const json::Value&>()))>> {
    const json::Value* members = json::optionalObject(object, key);
    if (!members) return std::nullopt;
    std::map<std::string, decltype(read(*members))> map;
    for (const auto& [name, value] : members->items()) map.emplace(name, read(value));
    return map;
}

ExtensionMessage::RootFolder readRootFolder(const json::Value& value) {
    json::expectObject(value, "root folder");
    return {json::requiredString(value, "title"), json::optionalString(value, "folderType"),
            json::optionalBool(value, "syncing"), json::requiredInteger(value, "bookmarks")};
}

std::string readString(const json::Value& value) {
    return json::asString(value, "list or map value");
}

std::optional<std::string> readCanonicalURL(const json::Value& value) {
    // A null value stays as an entry with no canonical form, unlike an absent key, which leaves
    // the URL out of the map.
    if (value.is_null()) return std::nullopt;
    return json::asString(value, "canonical URL");
}

}  // namespace

const char* ExtensionMessage::rawValue(Kind kind) {
    switch (kind) {
        case Kind::hello: return "hello";
        case Kind::changed: return "changed";
        case Kind::pong: return "pong";
        case Kind::tree: return "tree";
        case Kind::canonical: return "canonical";
        case Kind::applied: return "applied";
        case Kind::applyResult: return "applyResult";
        case Kind::error: return "error";
    }
    return "";
}

std::optional<Kind> ExtensionMessage::kindFromRawValue(std::string_view text) {
    for (Kind kind : kinds) {
        if (text == rawValue(kind)) return kind;
    }
    return std::nullopt;
}

ExtensionMessage ExtensionMessage::read(std::string_view payload, std::size_t allocated) {
    // When FastMessageReader returns nothing, the payload is parsed in full and fromJson reads it
    // field by field instead.
    if (auto message = FastMessageReader::read(payload, allocated)) return std::move(*message);
    return fromJson(json::parse(payload));
}

ExtensionMessage ExtensionMessage::fromJson(const json::Value& value) {
    json::expectObject(value, "message");
    ExtensionMessage message;
    message.type = readKind(value);
    message.id = json::optionalString(value, "id");
    message.version = json::optionalString(value, "version");
    message.profile = json::optionalString(value, "profile");
    message.renewedFrom = json::optionalString(value, "renewedFrom");
    message.bookmarks = json::optionalInteger(value, "bookmarks");
    message.folders = json::optionalInteger(value, "folders");
    message.roots = optionalList(value, "roots", readRootFolder);
    // The whole tree goes to ChromeBookmarks::fromJson, which applies its own rules to the nested
    // nodes.
    if (const json::Value* tree = json::field(value, "tree")) message.tree = ChromeBookmarks::fromJson(*tree);
    message.urls = optionalMap(value, "urls", readCanonicalURL);
    message.created = optionalMap(value, "created", readString);
    message.completed = optionalInt(value, "completed");
    message.skipped = optionalList(value, "skipped", readString);
    message.written = optionalMap(value, "written", WrittenNode::fromJson);
    message.found = json::optionalBool(value, "found");
    message.failure = json::optionalString(value, "failure");
    message.message = json::optionalString(value, "message");
    return message;
}

ExtensionMessage ExtensionMessage::expect(ExtensionMessage reply, Kind expected) {
    // This is checked before the expected kind, so even a caller expecting error gets an
    // exception; a missing message becomes an empty text.
    if (reply.type == Kind::error) throw ChromeRequestError::extensionFailed(reply.message.value_or(""));
    if (reply.type != expected) throw ChromeRequestError(ChromeRequestError::Kind::unexpectedReply);
    return reply;
}

ApplyResult ExtensionMessage::applyResult() const {
    // A missing created, skipped or written becomes empty and a missing completed becomes 0, so a
    // bare applied reply reads as nothing done; failure stays optional.
    return ApplyResult{created.value_or(std::map<std::string, std::string>{}), completed.value_or(0), failure,
                       skipped.value_or(std::vector<std::string>{}),
                       written.value_or(std::map<std::string, WrittenNode>{})};
}

}  // namespace quendral
