#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/support/text_key.h"

namespace quendral::SyncTargets {

namespace detail {
template <typename T>
bool same(const T& a, const T& b) {
    return a == b;
}
// Profile ids compare under canonical equivalence, as every id does.
inline bool same(const std::string& a, const std::string& b) {
    return text::canonicallyEqual(a, b);
}
template <typename T>
bool contains(const std::vector<T>& list, const T& value) {
    for (const T& element : list) {
        if (same(element, value)) return true;
    }
    return false;
}
}  // namespace detail

// Another element fits when the list holds fewer than `max` (0 or less: never).
template <typename T>
bool hasRoom(const std::vector<T>& list, std::int64_t max) {
    return static_cast<std::int64_t>(list.size()) < max;
}

// Without every occurrence of `id` when it is there; else with `id` appended
// when there is room; else nothing, and the caller keeps its list.
template <typename T>
std::optional<std::vector<T>> toggling(const T& id, const std::vector<T>& list, std::int64_t max) {
    if (detail::contains(list, id)) {
        std::vector<T> without;
        for (const T& element : list) {
            if (!detail::same(element, id)) without.push_back(element);
        }
        return without;
    }
    if (!hasRoom(list, max)) return std::nullopt;
    std::vector<T> with = list;
    with.push_back(id);
    return with;
}

// Every distinct value once: those of `targetsFirst` first, then the rest of `ids`.
template <typename T>
std::vector<T> ordered(const std::vector<T>& ids, const std::vector<T>& targetsFirst) {
    std::vector<T> result;
    for (const auto* list : {&targetsFirst, &ids}) {
        for (const T& value : *list) {
            if (!detail::contains(result, value)) result.push_back(value);
        }
    }
    return result;
}

}  // namespace quendral::SyncTargets
