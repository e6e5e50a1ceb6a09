#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "core/cleanup/address_policy.h"
#include "core/cleanup/name_resolution.h"

namespace quendral {

// The HTTP side of the link check: one libcurl multi handle driven by one
// thread of its own, shared by every request made through the session, so
// that connections are reused and at most `maxHostConnections` go to one
// host. Keeps no cookies and no cache; reads no body.
//
// Each request resolves its host first, refuses local and private
// destinations (and again on every socket libcurl opens), follows at most
// `maxRedirects` redirections itself, each checked the same way, and returns
// the status of the last response. Safe to call from several threads.
class LinkSession {
public:
    struct Options {
        std::chrono::milliseconds connectTimeout{15'000};
        std::chrono::milliseconds idleTimeout{15'000};  // no byte for that long ends a request
        std::chrono::milliseconds totalTimeout{30'000};
        int maxRedirects = 10;
        int maxHostConnections = 2;
        AddressPolicy policy;
        std::function<NameResolution(const std::string& host)> resolve = NameResolution::system;
    };

    LinkSession();
    explicit LinkSession(Options options);
    ~LinkSession();
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;

    // HEAD or GET of an http or https address; the final status. Throws
    // FetchError; a stop request ends a request under way with `cancelled`.
    int fetch(const std::string& url, const std::string& method, std::stop_token stop);

private:
    class Driver;
    struct Hop;

    Options options_;
    std::unique_ptr<Driver> driver_;
};

}  // namespace quendral
