#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "core/support/json_fwd.h"

namespace quendral {

// When a plan must wait for the user: absolute counts, and fractions of the
// trusted links (remembered links that still name their browser node).
// Each 0 unless given; the levels below hold the values in use.
struct SafetyLimits {
    int maxRemovals = 0;
    double maxRemovalFraction = 0;
    int minimumForFraction = 0;
    int maxChanges = 0;
    double maxChangeFraction = 0;
    int minimumChangesForFraction = 0;

    static const SafetyLimits standard;  // the standard level's

    // More than the maximum always; from the minimum on, a fraction of `total`
    // strictly above the limit; never by fraction when total is below 1.
    bool exceedsRemovals(int count, int total) const;
    // The same test for changes (updates plus moves).
    bool exceedsChanges(int count, int total) const;

    friend bool operator==(const SafetyLimits&, const SafetyLimits&) = default;
};

enum class SafetyLevel { cautious, standard, relaxed };

namespace SafetyLevels {
inline constexpr std::array<SafetyLevel, 3> allCases{SafetyLevel::cautious, SafetyLevel::standard,
                                                     SafetyLevel::relaxed};
const char* rawValue(SafetyLevel level);  // "cautious", "standard", "relaxed"
std::optional<SafetyLevel> fromRawValue(std::string_view text);  // case-sensitive

// The one table of the limits each level sets.
constexpr SafetyLimits limits(SafetyLevel level) {
    switch (level) {
        case SafetyLevel::cautious:
            return {.maxRemovals = 10, .maxRemovalFraction = 0.05, .minimumForFraction = 3,
                    .maxChanges = 25, .maxChangeFraction = 0.15, .minimumChangesForFraction = 10};
        case SafetyLevel::standard:
            return {.maxRemovals = 20, .maxRemovalFraction = 0.1, .minimumForFraction = 5,
                    .maxChanges = 50, .maxChangeFraction = 0.25, .minimumChangesForFraction = 20};
        case SafetyLevel::relaxed:
            return {.maxRemovals = 100, .maxRemovalFraction = 0.3, .minimumForFraction = 10,
                    .maxChanges = 200, .maxChangeFraction = 0.5, .minimumChangesForFraction = 40};
    }
    return limits(SafetyLevel::standard);
}

// Any other text than the three raw values fails the read.
SafetyLevel fromJson(const json::Value& value);
}  // namespace SafetyLevels

inline const SafetyLimits SafetyLimits::standard = SafetyLevels::limits(SafetyLevel::standard);

}  // namespace quendral
