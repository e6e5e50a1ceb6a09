#pragma once

#include <concepts>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/chrome_operation.h"
#include "core/support/json_writer.h"

namespace quendral {

// The requests the application sends to the extension. Each is only written,
// never read back; `type` is fixed by the record.
namespace AppToExtension {

struct Ping {
    static constexpr std::string_view type = "ping";
    std::string id;
    json::Ordered toJson() const;
};

struct GetTree {
    static constexpr std::string_view type = "getTree";
    std::string id;
    json::Ordered toJson() const;
};

struct Canonicalize {
    static constexpr std::string_view type = "canonicalize";
    std::string id;
    std::vector<std::string> urls;
    json::Ordered toJson() const;
};

struct Apply {
    static constexpr std::string_view type = "apply";
    std::string id;  // chosen and recorded by the sync runner
    std::vector<ChromeOperation> operations;
    std::map<std::string, std::string> refs;  // client reference -> browser id from earlier batches
    json::Ordered toJson() const;
};

struct GetApplyResult {
    static constexpr std::string_view type = "getApplyResult";
    std::string id;
    std::string apply;  // the id of the earlier apply request
    json::Ordered toJson() const;
};

struct Reload {
    static constexpr std::string_view type = "reload";
    json::Ordered toJson() const;
};

struct RenewProfile {
    static constexpr std::string_view type = "renewProfile";
    json::Ordered toJson() const;
};

// The bytes of a message as the extension receives them: compact, every "/"
// written as "\/". Operations are measured for batches with this same encoder.
std::string encode(const json::Ordered& message);

}  // namespace AppToExtension

// A request whose reply is matched by its `id`.
template <typename Request>
concept ExtensionRequest = requires(const Request& request) {
    { request.id } -> std::convertible_to<const std::string&>;
    { request.toJson() } -> std::same_as<json::Ordered>;
};

}  // namespace quendral
