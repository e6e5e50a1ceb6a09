#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "core/support/json_reader.h"

namespace quendral {

// When a plan must wait for the user: absolute counts, and fractions of the
// trusted links (remembered links that still name their browser node).
struct SafetyLimits {
    int maxRemovals = 20;
    double maxRemovalFraction = 0.1;
    int minimumForFraction = 5;
    int maxChanges = 50;
    double maxChangeFraction = 0.25;
    int minimumChangesForFraction = 20;

    static const SafetyLimits standard;

    // More than the maximum always; from the minimum on, a fraction of `total`
    // strictly above the limit; never by fraction when total is below 1.
    bool exceedsRemovals(int count, int total) const;
    // The same test for changes (updates plus moves).
    bool exceedsChanges(int count, int total) const;

    friend bool operator==(const SafetyLimits&, const SafetyLimits&) = default;
};

inline const SafetyLimits SafetyLimits::standard{};

enum class SafetyLevel { cautious, standard, relaxed };

namespace SafetyLevels {
inline constexpr std::array<SafetyLevel, 3> allCases{SafetyLevel::cautious, SafetyLevel::standard,
                                                     SafetyLevel::relaxed};
const char* rawValue(SafetyLevel level);  // "cautious", "standard", "relaxed"
std::optional<SafetyLevel> fromRawValue(std::string_view text);  // case-sensitive
SafetyLimits limits(SafetyLevel level);
// Any other text than the three raw values fails the read.
SafetyLevel fromJson(const json::Value& value);
}  // namespace SafetyLevels

}  // namespace quendral
