#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "core/support/json_fwd.h"

namespace quendral::json {

struct WriteOptions {
    bool sortedKeys = false;
    bool pretty = false;
    // "/" written as "\/", as the default encoder of the other side does.
    bool escapeSlashes = false;
};

// Ill-formed UTF-8 in strings is replaced, so writing never throws.
std::string write(const Ordered& value, WriteOptions options = {});
std::string write(const nlohmann::json& value, WriteOptions options = {});

}  // namespace quendral::json
