#pragma once

#include <string>
#include <string_view>

namespace quendral::ChromeText {

// Tab, line feed, carriage return, U+2028 and U+2029 become spaces, scalar by
// scalar; nothing is trimmed or collapsed.
std::string title(std::string_view text);

}  // namespace quendral::ChromeText
