#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/cleanup/link_session.h"
#include "core/cleanup/link_status.h"
#include "core/support/text_key.h"

namespace quendral {

// Asks, for each web address, whether the page is still there, the way a
// browser would but without cookies and without downloading pages. Knows
// nothing of bookmarks. A value: copy and share it freely between threads.
struct LinkChecker {
    // One request: the final HTTP status of `method` ("HEAD" or "GET") on an
    // http or https address; throws on failure (FetchError, or anything).
    // Called from several threads at once; ends soon after a stop request.
    using Fetch = std::function<int(const std::string& url, const std::string& method, std::stop_token stop)>;
    // The number of answers so far; the next check starts after it returns.
    using Progress = std::function<void(int answers)>;
    // Waits for the duration, or less when a stop is requested.
    using Wait = std::function<void(std::chrono::milliseconds duration, std::stop_token stop)>;
    // By address as given; texts compare under canonical equivalence.
    using Results = std::unordered_map<std::string, LinkStatus, CanonicalHash, CanonicalEqual>;

    Fetch fetch;
    int concurrency = 1;  // most addresses under check at the same time
    std::chrono::milliseconds retryDelay{2'000};  // before the one retry of "site not found"
    Wait wait = stoppableWait;

    // `concurrency` below 1 counts as 1.
    LinkChecker(int concurrency, Fetch fetch);

    // Checks every distinct http or https address (others get no entry), at
    // most `concurrency` at a time, calling `progress` after each answer. A
    // stop request starts nothing new, ends the requests under way (their
    // answers are uncertain) and returns what was found. Never fails.
    Results check(const std::vector<std::string>& addresses, const Progress& progress,
                  std::stop_token stop = {}) const;

    // Whether check() looks at the address: its scheme is http or https
    // (in any case).
    static bool isWebAddress(const std::string& address);

    static LinkStatus classify(int status);
    static LinkStatus classify(const std::exception& error);

    // The fetch of the application: a session of its own, made on the first
    // request and kept as long as a copy of the function lives.
    static Fetch urlSession(LinkSession::Options options = {});

    static void stoppableWait(std::chrono::milliseconds duration, std::stop_token stop);

private:
    LinkStatus status(const std::string& address, std::stop_token stop) const;
    LinkStatus probe(const std::string& url, std::stop_token stop) const;
};

}  // namespace quendral
