#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "core/model/browser.h"

namespace quendral {

// One browser application of this computer as the views show it: Safari, or
// a row of the Chrome-family catalogue.
struct BrowserApp {
    std::string id;                // "safari", or the catalogue row's id
    std::string name;              // the name shown
    std::string bundleIdentifier;  // "com.apple.Safari", or the row's
    std::optional<Browser> browser;  // the catalogue row; absent for Safari

    // The one Safari entry.
    static const BrowserApp& safari();
    // The entry of a catalogue row.
    static BrowserApp of(const Browser& browser);

    friend bool operator==(const BrowserApp&, const BrowserApp&) = default;
};

}  // namespace quendral

template <>
struct std::hash<quendral::BrowserApp> {
    std::size_t operator()(const quendral::BrowserApp& app) const noexcept { return std::hash<std::string>{}(app.id); }
};
