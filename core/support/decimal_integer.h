#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quendral {

// A signed 64-bit decimal as a browser's node ids are read: an optional "+"
// or "-", at least one ASCII digit, nothing else, no overflow.
std::optional<std::int64_t> decimalInteger(std::string_view text);

}  // namespace quendral
