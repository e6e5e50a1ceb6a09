#include "core/support/json_writer.h"

namespace quendral::json {
namespace {

template <typename Json>
std::string dump(const Json& value, bool pretty, bool escapeSlashes) {
    std::string text = value.dump(pretty ? 2 : -1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (!escapeSlashes) return text;
    // A "/" can only stand inside a string in JSON text, so replacing every
    // one is exactly the escaped form.
    std::string escaped;
    escaped.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '/') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

}  // namespace

std::string write(const Ordered& value, WriteOptions options) {
    if (options.sortedKeys) {
        return dump(nlohmann::json(value), options.pretty, options.escapeSlashes);
    }
    return dump(value, options.pretty, options.escapeSlashes);
}

std::string write(const nlohmann::json& value, WriteOptions options) {
    return dump(value, options.pretty, options.escapeSlashes);
}

}  // namespace quendral::json
