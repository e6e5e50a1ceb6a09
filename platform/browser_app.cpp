/*
 * Builds browser view entries: one static Safari entry with no catalogue row, and an entry copying
 * each catalogue row's fields.
 */
#include "platform/browser_app.h"

namespace quendral {

const BrowserApp& BrowserApp::safari() {
    static const BrowserApp entry{"safari", "Safari", "com.apple.Safari", std::nullopt};
    return entry;
}

BrowserApp BrowserApp::of(const Browser& browser) {
    return BrowserApp{browser.id, browser.name, browser.bundleIdentifier, browser};
}

}  // namespace quendral
