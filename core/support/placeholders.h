#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quendral::Placeholders {

// The wording with its placeholders, "%@" for a text and "%lld" for a count,
// taking the parts in order, written as they are. An inserted part is never
// read again as a placeholder; placeholders beyond the parts stay, and parts
// beyond the placeholders are dropped.
std::string filled(std::string wording, const std::vector<std::string>& parts);

}  // namespace quendral::Placeholders
