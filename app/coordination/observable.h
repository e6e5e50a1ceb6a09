#pragma once

#include <utility>

namespace quendral {

// Stores `value` in `field`; true (and the caller signals) only when it
// changed, so observers hear of real changes only.
template <typename T, typename U>
bool assignIfChanged(T& field, U&& value) {
    if (field == value) return false;
    field = std::forward<U>(value);
    return true;
}

}  // namespace quendral
