#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "core/support/text_key.h"

namespace quendral {

// How far a plan adopts existing target items instead of creating copies.
enum class AdoptionPolicy {
    // Folders by title and content, bookmarks by title and URL, by the old
    // link's content anywhere, by URL alone, or moved in from other folders.
    full,
    // Bookmarks only by title and URL in their folder; folders only when they
    // hold nothing the reference lacks.
    exactOnly,
};

// What a plan does with target items that no reference item claims.
enum class ChromeOnlyItems {
    keep,
    remove,
    // Only those whose bookmarks all carry a URL that the reference also holds.
    removeCopies,
};

struct PlanOptions {
    AdoptionPolicy adoption = AdoptionPolicy::full;
    // The form in which the target browser stores a URL, or nothing when it has
    // none. Must be pure: the planner may ask it any number of times.
    std::function<std::optional<std::string>(const std::string& url)> canonicalURL;
    ChromeOnlyItems chromeOnly = ChromeOnlyItems::keep;
    // Target nodes the plan never links, moves, changes or removes (the writer
    // markers); their contents are treated like any other.
    std::set<std::string, CanonicalLess> untouchable;
};

}  // namespace quendral
