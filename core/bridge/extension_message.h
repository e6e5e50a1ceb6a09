#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/apply_result.h"
#include "core/model/chrome_bookmarks.h"
#include "core/model/written_node.h"
#include "core/support/json_reader.h"

namespace quendral {

// Any message from the extension, whatever its kind. Only ever read: any kind
// may carry any key, and each reader takes the keys it needs.
struct ExtensionMessage {
    enum class Kind { hello, changed, pong, tree, canonical, applied, applyResult, error };

    // The counts of one root folder in a pong.
    struct RootFolder {
        std::string title;
        std::optional<std::string> folderType;
        std::optional<bool> syncing;
        std::int64_t bookmarks = 0;

        friend bool operator==(const RootFolder&, const RootFolder&) = default;
    };

    Kind type = Kind::hello;
    std::optional<std::string> id;  // the request answered
    std::optional<std::string> version;
    std::optional<std::string> profile;
    std::optional<std::string> renewedFrom;
    std::optional<std::int64_t> bookmarks;
    std::optional<std::int64_t> folders;
    std::optional<std::vector<RootFolder>> roots;
    std::optional<ChromeBookmarks> tree;
    std::optional<std::map<std::string, std::optional<std::string>>> urls;  // null: no canonical form
    std::optional<std::map<std::string, std::string>> created;
    std::optional<int> completed;
    std::optional<std::vector<std::string>> skipped;
    std::optional<std::map<std::string, WrittenNode>> written;
    std::optional<bool> found;
    std::optional<std::string> failure;
    std::optional<std::string> message;

    friend bool operator==(const ExtensionMessage&, const ExtensionMessage&) = default;

    static const char* rawValue(Kind kind);
    // Exact, case-sensitive match of a kind's name.
    static std::optional<Kind> kindFromRawValue(std::string_view text);

    // Reads one payload. Anything but a JSON object with a known "type", or a
    // key holding the wrong JSON type, throws json::JsonReadError; absent and
    // null keys read the same; unknown keys are ignored. `allocated`: the
    // bytes readable from the payload's start when its holder keeps room
    // past its end (a string's capacity), which spares the reader a copy.
    static ExtensionMessage read(std::string_view payload, std::size_t allocated = 0);
    static ExtensionMessage fromJson(const json::Value& value);

    // The reply when it is of the expected kind. An error reply throws
    // ChromeRequestError::extensionFailed with its text, whatever was expected;
    // any other kind throws unexpectedReply.
    static ExtensionMessage expect(ExtensionMessage reply, Kind expected);

    // The outcome of an applied or applyResult reply; absent fields read as empty.
    ApplyResult applyResult() const;
};

}  // namespace quendral
