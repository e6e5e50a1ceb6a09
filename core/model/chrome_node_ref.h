#pragma once

#include <string>

#include "core/support/json_fwd.h"
#include "core/support/text_key.h"

namespace quendral {

// A node named by its browser id (existing) or by the client reference of a
// create operation of the same run (created).
struct ChromeNodeRef {
    enum class Kind { existing, created };
    Kind kind = Kind::existing;
    std::string value;

    static ChromeNodeRef existing(std::string id) { return {Kind::existing, std::move(id)}; }
    static ChromeNodeRef created(std::string ref) { return {Kind::created, std::move(ref)}; }
    bool isCreated() const { return kind == Kind::created; }

    friend bool operator==(const ChromeNodeRef& a, const ChromeNodeRef& b) {
        return a.kind == b.kind && text::canonicallyEqual(a.value, b.value);
    }

    // {"existing":{"_0":"12"}} or {"created":{"_0":"r1"}}.
    static ChromeNodeRef fromJson(const json::Value& value);
    json::Ordered toJson() const;
};

}  // namespace quendral

template <>
struct std::hash<quendral::ChromeNodeRef> {
    std::size_t operator()(const quendral::ChromeNodeRef& ref) const noexcept {
        std::size_t h = quendral::CanonicalHash{}(ref.value);
        return ref.isCreated() ? h ^ 0x9E3779B97F4A7C15ULL : h;
    }
};
