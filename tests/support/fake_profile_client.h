#pragma once

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/bridge/chrome_profile_client.h"
#include "tests/support/fake_browser.h"

namespace quendral::testing {

// A request that a switch of the fake client cut off, as a crash of the
// application or a lost connection would.
class Interrupted : public std::runtime_error {
public:
    Interrupted() : std::runtime_error("interrupted") {}
};

// The runner's view of one profile over a fake browser, with the
// extension's habits (results kept by apply id) and switches for faults.
// The browser outlives the client: a new client is a new connection.
class FakeProfileClient : public ChromeProfileClient {
public:
    enum class Kind { getTree, canonicalize, apply, getApplyResult };

    // One request as the client received it.
    struct Request {
        Kind kind = Kind::getTree;
        std::string id{};                           // apply: its id; getApplyResult: the apply's id
        std::vector<std::string> urls{};            // canonicalize
        std::vector<ChromeOperation> operations{};  // apply
        std::map<std::string, std::string> refs{};  // apply
    };

    // Cuts the next apply off after this many operations ran; the browser
    // keeps the result (with that count) only when `resultStored`. With
    // `lastUnrecorded` the last operation that ran is missing from the kept
    // result, as when the extension stopped between doing and noting it.
    struct Cut {
        int afterOperations = 0;
        bool resultStored = true;
        bool lastUnrecorded = false;
    };

    explicit FakeProfileClient(FakeBrowser& browser) : browser_(browser) {}

    ChromeBookmarks getTree() override;
    std::map<std::string, std::optional<std::string>> canonicalize(const std::vector<std::string>& urls) override;
    ApplyResult apply(const std::vector<ChromeOperation>& operations, const std::map<std::string, std::string>& refs,
                      const std::string& id) override;
    std::optional<ApplyResult> getApplyResult(const std::string& id) override;

    // Every request so far, in order, and those of one kind.
    const std::vector<Request>& requests() const { return requests_; }
    std::vector<Request> requests(Kind kind) const;
    FakeBrowser& browser() { return browser_; }

    // getApplyResult answers "not found", as while the extension is busy.
    bool busy = false;
    // Called with each request before the browser sees it; may throw (the
    // request never arrives).
    std::function<void(const Request&)> beforeRequest;
    // Called after the browser handled it, before the reply; may throw (the
    // reply is lost, what the browser did stays).
    std::function<void(const Request&)> afterRequest;
    // Changes an apply's reply on its way back (fewer completed, say).
    std::function<void(ApplyResult&)> alterReply;
    // Changes a tree reply on its way back (one the browser could not hold).
    std::function<void(ChromeBookmarks&)> alterTree;
    std::optional<Cut> cutNextApply;

private:
    const Request& received(Request request);

    FakeBrowser& browser_;
    std::vector<Request> requests_;
};

}  // namespace quendral::testing
