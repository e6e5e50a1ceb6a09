/*
 * Turns each request record into an ordered JSON object that starts with its fixed type, then its
 * id where the record has one, then any payload fields; encode writes that object as the bytes
 * sent.
 */
#include "core/bridge/app_to_extension.h"

namespace quendral::AppToExtension {
namespace {

json::Ordered message(std::string_view type) {
    return json::Ordered{{"type", type}};
}

json::Ordered message(std::string_view type, const std::string& id) {
    return json::Ordered{{"type", type}, {"id", id}};
}

}  // namespace

json::Ordered Ping::toJson() const {
    return message(type, id);
}

json::Ordered GetTree::toJson() const {
    return message(type, id);
}

json::Ordered Canonicalize::toJson() const {
    json::Ordered object = message(type, id);
    object["urls"] = urls;
    return object;
}

json::Ordered Apply::toJson() const {
    json::Ordered object = message(type, id);
    // Operations keep their given order in the array, and an empty batch still writes an empty
    // array rather than leaving the key out.
    json::Ordered written = json::Ordered::array();
    for (const ChromeOperation& operation : operations) written.push_back(operation.toJson());
    object["operations"] = std::move(written);
    // refs is always written as an object, empty when no earlier batch created references, with
    // keys in the std::map's sorted order.
    json::Ordered references = json::Ordered::object();
    for (const auto& [ref, browserID] : refs) references[ref] = browserID;
    object["refs"] = std::move(references);
    return object;
}

json::Ordered GetApplyResult::toJson() const {
    json::Ordered object = message(type, id);
    object["apply"] = apply;
    return object;
}

json::Ordered Reload::toJson() const {
    return message(type);
}

json::Ordered RenewProfile::toJson() const {
    return message(type);
}

std::string encode(const json::Ordered& message) {
    return json::write(message, {.escapeSlashes = true});
}

}  // namespace quendral::AppToExtension
