/*
 * Implements the threshold tests of SafetyLimits and the text form of SafetyLevel. Both tests
 * share one helper, which takes the level's maximum count, its minimum count for the fraction
 * rule, and the fraction itself.
 */
#include "core/planning/safety_limits.h"

#include <string>

#include "core/support/json_reader.h"

namespace quendral {
namespace {

bool exceeds(int count, int total, int maximum, int minimum, double fraction) {
    if (count > maximum) return true;
    if (count < minimum || total < 1) return false;
    return static_cast<double>(count) / static_cast<double>(total) > fraction;
}

}  // namespace

bool SafetyLimits::exceedsRemovals(int count, int total) const {
    return exceeds(count, total, maxRemovals, minimumForFraction, maxRemovalFraction);
}

bool SafetyLimits::exceedsChanges(int count, int total) const {
    return exceeds(count, total, maxChanges, minimumChangesForFraction, maxChangeFraction);
}

namespace SafetyLevels {

const char* rawValue(SafetyLevel level) {
    switch (level) {
        case SafetyLevel::cautious: return "cautious";
        case SafetyLevel::standard: return "standard";
        case SafetyLevel::relaxed: return "relaxed";
    }
    return "";
}

std::optional<SafetyLevel> fromRawValue(std::string_view text) {
    for (SafetyLevel level : allCases) {
        if (text == rawValue(level)) return level;
    }
    return std::nullopt;
}

SafetyLevel fromJson(const json::Value& value) {
    std::string text = json::asString(value, "safety level");
    if (auto level = fromRawValue(text)) return *level;
    throw json::JsonReadError(json::JsonReadError::Kind::invalidValue, "unknown safety level \"" + text + "\"");
}

}  // namespace SafetyLevels
}  // namespace quendral
