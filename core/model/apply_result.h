#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/model/written_node.h"

namespace quendral {

// The outcome of one apply request, as the extension reported it.
struct ApplyResult {
    std::map<std::string, std::string> created;  // client reference -> browser id
    int completed = 0;                           // how many operations ran
    std::optional<std::string> failure;
    std::vector<std::string> skipped;
    std::map<std::string, WrittenNode> written;

    friend bool operator==(const ApplyResult&, const ApplyResult&) = default;
};

}  // namespace quendral
