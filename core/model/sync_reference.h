#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/support/json_fwd.h"

namespace quendral {

// The source every target follows: Safari, or one browser profile by its id.
// Stored as its raw value: "safari", or "profile:" followed by the id verbatim.
class SyncReference {
public:
    enum class Kind { profile, safari };

    static SyncReference safari() { return SyncReference(Kind::safari, {}); }
    static SyncReference profile(std::string id) { return SyncReference(Kind::profile, std::move(id)); }
    // Nothing for a text that is neither raw form (case matters; the id may not be empty).
    static std::optional<SyncReference> fromRawValue(std::string_view text);

    Kind kind() const { return kind_; }
    bool isSafari() const { return kind_ == Kind::safari; }
    std::string rawValue() const;
    std::optional<std::string> profileID() const;

    // Equal when the raw values are (canonically) equal.
    friend bool operator==(const SyncReference& a, const SyncReference& b);

    // One JSON string, the raw value; another text fails with invalidValue.
    static SyncReference fromJson(const json::Value& value);
    json::Ordered toJson() const;

private:
    SyncReference(Kind kind, std::string id) : kind_(kind), id_(std::move(id)) {}
    Kind kind_;
    std::string id_;
};

}  // namespace quendral

template <>
struct std::hash<quendral::SyncReference> {
    std::size_t operator()(const quendral::SyncReference& reference) const noexcept;
};
