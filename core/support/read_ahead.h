#pragma once

#include <cstddef>

namespace quendral {

// Bytes of room left past the end of a file read whole or a message payload,
// so that a JSON parser that reads ahead can take the bytes in place.
inline constexpr std::size_t readAheadRoom = 64;

}  // namespace quendral
