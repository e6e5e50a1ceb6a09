#pragma once

#include <string>

namespace quendral {

// A fresh random (version 4) UUID in its 36-character form with upper-case
// hexadecimal digits, e.g. "1B4E28BA-2FA1-4D3B-A3F5-EF19B5A7633B".
std::string makeUUID();

}  // namespace quendral
