#pragma once

namespace quendral {

// A date added as the key of a map or a set. Dates compare as numbers, so
// -0 and 0 must be one key, which hashing the bits would not give.
inline double dateKey(double date) { return date == 0 ? 0.0 : date; }

}  // namespace quendral
