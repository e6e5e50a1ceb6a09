#pragma once

#include <optional>
#include <string>

#include "core/support/json_fwd.h"

namespace quendral {

// One node as the extension reports having written it.
struct WrittenNode {
    std::string title;
    std::optional<std::string> url;
    std::optional<double> dateAdded;  // milliseconds since 1970

    friend bool operator==(const WrittenNode&, const WrittenNode&) = default;

    static WrittenNode fromJson(const json::Value& value);  // "title" required
    json::Ordered toJson() const;
};

}  // namespace quendral
