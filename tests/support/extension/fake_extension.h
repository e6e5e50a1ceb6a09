#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/apply_result.h"
#include "core/model/chrome_bookmarks.h"
#include "core/support/json_reader.h"
#include "core/support/json_writer.h"
#include "tests/support/fake_browser.h"

namespace quendral::testing {

// The browser extension of one profile, held in memory: it answers the
// application's requests as the real extension does and applies operations
// with the fake browser (ids that only grow, dates in milliseconds). Plain
// logic, no input or output: payloads in, payloads out.
class FakeExtension {
public:
    struct Settings {
        // The profile id its hello names; none: a hello without "profile".
        std::optional<std::string> profile = "P1";
        std::optional<std::string> version = "1.0.0";
        // URLs this browser cannot store: no canonical form, and an apply
        // that writes one stops with "Invalid URL.".
        std::set<std::string> refusedURLs;
        // A real extension sees its own edits: "changed" after each apply.
        bool changedAfterApply = false;
        // The id a renewal takes (a real extension draws a random one); none:
        // the old id followed by "-r" and the number of the renewal.
        std::optional<std::string> renewedProfile;
    };

    explicit FakeExtension(Settings settings);
    FakeExtension(Settings settings, const ChromeBookmarks& tree);

    std::string hello() const;
    static std::string changed();

    // The messages that answer one payload from the application, in order:
    // none for "reload" and for anything unreadable without an id.
    std::vector<std::string> handle(std::string_view payload);

    // The "type" of every payload received, in order.
    const std::vector<std::string>& received() const { return received_; }
    const std::optional<std::string>& profile() const { return settings_.profile; }
    FakeBrowser& browser() { return browser_; }
    // The stored outcome of an earlier apply, by its request id.
    std::optional<ApplyResult> applyResult(const std::string& applyID) const;

private:
    json::Ordered helloMessage() const;
    std::vector<std::string> answer(const json::Value& request, const std::string& type);
    std::string pong(const std::string& id) const;
    std::string tree(const std::string& id) const;
    std::string canonical(const json::Value& request, const std::string& id) const;
    std::vector<std::string> apply(const json::Value& request, const std::string& id);
    std::string storedApplyResult(const json::Value& request, const std::string& id) const;
    std::string renewed();

    Settings settings_;
    FakeBrowser browser_;
    std::vector<std::string> received_;
    int renewals_ = 0;
};

}  // namespace quendral::testing
