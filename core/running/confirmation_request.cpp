/*
 * Converts each confirmation reason to and from the name the history stores, by a linear search of
 * one fixed table.
 */
#include "core/running/confirmation_request.h"

#include <array>
#include <utility>

namespace quendral {
namespace {

// Each of the six reasons appears once, so reasonNamed reads any name from reasonName back to its
// reason.
constexpr std::array<std::pair<ConfirmationRequest::Reason, const char*>, 6> reasonNames{{
    {ConfirmationRequest::Reason::firstSync, "firstSync"},
    {ConfirmationRequest::Reason::targetFoldersChanged, "targetFoldersChanged"},
    {ConfirmationRequest::Reason::chromeContentChanged, "chromeContentChanged"},
    {ConfirmationRequest::Reason::largeRemoval, "largeRemoval"},
    {ConfirmationRequest::Reason::largeChange, "largeChange"},
    {ConfirmationRequest::Reason::twoWayStart, "twoWayStart"},
}};

}  // namespace

const char* ConfirmationRequest::reasonName(Reason reason) {
    for (const auto& [value, name] : reasonNames) {
        if (value == reason) return name;
    }
    // A reason outside the table gets an empty name.
    return "";
}

std::optional<ConfirmationRequest::Reason> ConfirmationRequest::reasonNamed(std::string_view name) {
    for (const auto& [value, text] : reasonNames) {
        if (name == text) return value;
    }
    // Names must match exactly, case included; any other yields no reason.
    return std::nullopt;
}

}  // namespace quendral
