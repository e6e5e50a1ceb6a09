#pragma once

#include <string>

namespace quendral {

// This computer as writer markers name it: a short id (8 lower-case
// hexadecimal characters as the application makes it) and its name.
struct MacIdentity {
    std::string id;
    std::string name;

    friend bool operator==(const MacIdentity&, const MacIdentity&) = default;
};

}  // namespace quendral
