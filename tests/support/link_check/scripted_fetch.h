#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/cleanup/fetch_error.h"
#include "core/cleanup/link_checker.h"

namespace quendral::testing {

// A fetch on a script instead of the network: each address answers its
// replies in order (the last one repeats) and every call is recorded. A reply
// of kind `other` throws an error that is no FetchError; an address outside
// the script throws too. Held addresses wait, unanswered, until released or
// until their check is stopped (then they fail as cancelled), so a test sees
// a check half done without any timing. Safe from several threads; must
// outlive the checks that use its function.
class ScriptedFetch {
public:
    using Reply = std::variant<int, FetchError::Kind>;

    explicit ScriptedFetch(std::map<std::string, std::vector<Reply>> script = {});

    LinkChecker::Fetch function();

    // Adds or replaces the replies of one address.
    void set(const std::string& url, std::vector<Reply> replies);
    void hold(const std::string& url);
    void release(const std::string& url);
    void releaseAll();

    // The methods called on `url`, in order.
    std::vector<std::string> calls(const std::string& url) const;
    std::size_t callCount() const;
    // How many calls wait on a held address right now.
    std::size_t heldCount() const;
    // Waits until that many calls wait; the limit only guards against a hang.
    bool waitUntilHeld(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

private:
    Reply next(const std::string& url, const std::string& method, std::stop_token stop);

    std::map<std::string, std::vector<Reply>> script_;
    std::map<std::string, std::size_t> used_;
    std::vector<std::pair<std::string, std::string>> calls_;
    std::set<std::string> held_;
    std::size_t waiting_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable_any released_;
    mutable std::condition_variable_any heldChanged_;
};

}  // namespace quendral::testing
