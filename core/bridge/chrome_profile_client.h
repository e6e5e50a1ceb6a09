#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/model/apply_result.h"
#include "core/model/chrome_bookmarks.h"
#include "core/model/chrome_operation.h"

namespace quendral {

// What a sync needs from one connected browser profile. Each call blocks until
// its reply and throws the request's error (ChromeRequestError in the
// application); it must not be called on the thread that delivers the replies.
class ChromeProfileClient {
public:
    virtual ~ChromeProfileClient() = default;

    virtual ChromeBookmarks getTree() = 0;

    // Each URL to the browser's canonical form, absent where it has none; URLs
    // the browser left out are missing.
    virtual std::map<std::string, std::optional<std::string>> canonicalize(
        const std::vector<std::string>& urls) = 0;

    // One apply request under the given id; `refs` resolves the client
    // references that earlier batches created.
    virtual ApplyResult apply(const std::vector<ChromeOperation>& operations,
                              const std::map<std::string, std::string>& refs, const std::string& id) = 0;

    // The stored result of an earlier apply, or nothing when the browser holds none.
    virtual std::optional<ApplyResult> getApplyResult(const std::string& id) = 0;
};

}  // namespace quendral
