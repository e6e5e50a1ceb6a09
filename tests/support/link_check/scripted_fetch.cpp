/*
 * Answers fetches from a script instead of the network. function wraps next, which records each
 * call, blocks while its address is held, and returns the reply at that address's running index;
 * the wrapper returns an int as the status and throws for a failure kind. hold, release and
 * releaseAll change the held set under one mutex and wake the waiters.
 */
#include "tests/support/link_check/scripted_fetch.h"

#include <algorithm>
#include <stdexcept>

namespace quendral::testing {

ScriptedFetch::ScriptedFetch(std::map<std::string, std::vector<Reply>> script) : script_(std::move(script)) {}

LinkChecker::Fetch ScriptedFetch::function() {
    return [this](const std::string& url, const std::string& method, std::stop_token stop) {
        Reply reply = next(url, method, stop);
        if (const FetchError::Kind* kind = std::get_if<FetchError::Kind>(&reply)) {
            // A plain runtime_error, to test handling of errors that are not FetchError.
            if (*kind == FetchError::Kind::other) throw std::runtime_error("some other failure");
            throw FetchError(*kind);
        }
        return std::get<int>(reply);
    };
}

void ScriptedFetch::set(const std::string& url, std::vector<Reply> replies) {
    std::lock_guard lock(mutex_);
    script_[url] = std::move(replies);
}

void ScriptedFetch::hold(const std::string& url) {
    std::lock_guard lock(mutex_);
    held_.insert(url);
}

void ScriptedFetch::release(const std::string& url) {
    {
        std::lock_guard lock(mutex_);
        held_.erase(url);
    }
    released_.notify_all();
}

void ScriptedFetch::releaseAll() {
    {
        std::lock_guard lock(mutex_);
        held_.clear();
    }
    released_.notify_all();
}

std::vector<std::string> ScriptedFetch::calls(const std::string& url) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> methods;
    for (const auto& [calledURL, method] : calls_) {
        if (calledURL == url) methods.push_back(method);
    }
    return methods;
}

std::size_t ScriptedFetch::callCount() const {
    std::lock_guard lock(mutex_);
    return calls_.size();
}

std::size_t ScriptedFetch::heldCount() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

bool ScriptedFetch::waitUntilHeld(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return heldChanged_.wait_for(lock, limit, [&] { return waiting_ >= count; });
}

ScriptedFetch::Reply ScriptedFetch::next(const std::string& url, const std::string& method, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // Recorded before any hold or lookup, so even a call that throws is counted.
    calls_.emplace_back(url, method);
    bool released = true;
    if (held_.contains(url)) {
        // Raised before the notify, so waitUntilHeld sees this call as held.
        ++waiting_;
        heldChanged_.notify_all();
        // Returns false if the check is stopped before release, and the call then fails as
        // cancelled.
        released = released_.wait(lock, stop, [&] { return !held_.contains(url); });
        --waiting_;
    }
    if (!released) throw FetchError(FetchError::Kind::cancelled);
    auto replies = script_.find(url);
    if (replies == script_.end() || replies->second.empty()) throw std::out_of_range("no reply scripted for " + url);
    std::size_t& used = used_[url];
    // The index stops at the last reply: with [200, 404], calls get 200, 404, 404 and so on.
    return replies->second[std::min(used++, replies->second.size() - 1)];
}

}  // namespace quendral::testing
