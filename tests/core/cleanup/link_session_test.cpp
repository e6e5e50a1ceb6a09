#include "core/cleanup/link_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/cleanup/fetch_error.h"
#include "core/cleanup/link_checker.h"
#include "tests/support/http/closed_port.h"
#include "tests/support/http/local_http_server.h"

namespace quendral {
namespace {

using testing::HttpRequest;
using testing::HttpResponse;
using testing::LocalHttpServer;

constexpr std::size_t hugeBody = 128u * 1024 * 1024;

// The test server's pages: each path answers the way its name says.
HttpResponse page(const HttpRequest& request) {
    const std::string& path = request.target;
    bool head = request.method == "HEAD";
    if (path.starts_with("/ok")) return {200, {}, 1024, false};
    if (path == "/gone") return {404, {}, hugeBody, false};
    if (path == "/gone410") return {410, {}, 0, false};
    if (path == "/forbidden") return {403, {}, 0, false};
    if (path == "/no-head") return head ? HttpResponse{405, {}, 0, false} : HttpResponse{200, {}, hugeBody, false};
    if (path == "/not-implemented") return head ? HttpResponse{501, {}, 0, false} : HttpResponse::stalling();
    if (path.starts_with("/stall")) return HttpResponse::stalling();
    if (path == "/loop") return HttpResponse::redirect(301, "/loop");
    if (path == "/relative") return HttpResponse::redirect(308, "ok/relative");
    if (path == "/to-ftp") return HttpResponse::redirect(302, "ftp://127.0.0.1/");
    if (path == "/no-location") return {302, {}, 0, false};
    if (path.starts_with("/redirect/")) {
        int left = std::stoi(path.substr(10));
        return left == 0 ? HttpResponse{200, {}, 0, false}
                         : HttpResponse::redirect(left % 2 == 0 ? 302 : 307, "/redirect/" + std::to_string(left - 1));
    }
    return {500, {}, 0, false};
}

LinkSession::Options loopbackOptions() {
    LinkSession::Options options;
    options.policy.allowLoopback = true;
    options.totalTimeout = std::chrono::seconds(20);
    options.resolve = [](const std::string& host) {
        ADD_FAILURE() << "looked up " << host;
        return NameResolution::unavailable();
    };
    return options;
}

LinkChecker checkerWith(LinkSession::Options options) {
    LinkChecker checker(8, LinkChecker::urlSession(std::move(options)));
    checker.retryDelay = std::chrono::milliseconds(0);
    return checker;
}

std::vector<std::string> methodsFor(const LocalHttpServer& server, const std::string& path) {
    std::vector<std::string> methods;
    for (const HttpRequest& request : server.requests()) {
        if (request.target == path) methods.push_back(request.method);
    }
    return methods;
}

TEST(LinkSession, AnswersOfTheLocalServer) {
    LocalHttpServer server(page);
    LinkChecker checker = checkerWith(loopbackOptions());
    struct Case {
        std::string path;
        LinkStatus expected;
        std::vector<std::string> methods;
    };
    const std::vector<std::string> head{"HEAD"};
    const std::vector<std::string> headGet{"HEAD", "GET"};
    const std::vector<Case> cases{
        {"/ok", LinkStatus::works(), head},
        {"/gone", LinkStatus::gone(404), headGet},
        {"/gone410", LinkStatus::gone(410), headGet},
        {"/forbidden", LinkStatus::uncertain(), headGet},
        {"/no-head", LinkStatus::works(), headGet},
        // The chains overlap: /redirect/3 is a step of the longer ones too.
        {"/redirect/3", LinkStatus::works(), {"HEAD", "HEAD", "HEAD"}},
        {"/redirect/10", LinkStatus::works(), {"HEAD", "HEAD"}},
        {"/redirect/11", LinkStatus::uncertain(), head},
        {"/loop", LinkStatus::uncertain(), std::vector<std::string>(11, "HEAD")},
        {"/relative", LinkStatus::works(), head},
        {"/to-ftp", LinkStatus::uncertain(), head},
        {"/no-location", LinkStatus::works(), head},
        {"/unknown", LinkStatus::uncertain(), head},
    };
    std::vector<std::string> addresses;
    for (const Case& c : cases) addresses.push_back(server.url(c.path));
    LinkChecker::Results results = checker.check(addresses, nullptr);
    for (const Case& c : cases) {
        EXPECT_EQ(results.at(server.url(c.path)), c.expected) << c.path;
        EXPECT_EQ(methodsFor(server, c.path), c.methods) << c.path;
    }
    // Ten redirections are followed, the eleventh is not: the chain from 11
    // ends at /redirect/1 without asking /redirect/0.
    EXPECT_EQ(methodsFor(server, "/redirect/1").size(), 3u);
    EXPECT_EQ(methodsFor(server, "/redirect/0").size(), 2u);
    EXPECT_EQ(methodsFor(server, "/ok/relative"), head);
    // The GETs stopped at the first byte of their bodies.
    EXPECT_LT(server.bodyBytesSent(), hugeBody / 4);
}

// Requests wait for one of the two connections to their host, so stalled
// pages get a server of their own.
TEST(LinkSession, TimeOutsAreUncertain) {
    LocalHttpServer server(page);
    LinkSession::Options options = loopbackOptions();
    options.totalTimeout = std::chrono::milliseconds(300);
    LinkChecker::Results results =
        checkerWith(options).check({server.url("/stall"), server.url("/not-implemented")}, nullptr);
    EXPECT_EQ(results.at(server.url("/stall")), LinkStatus::uncertain());
    EXPECT_EQ(results.at(server.url("/not-implemented")), LinkStatus::uncertain());
    EXPECT_EQ(methodsFor(server, "/stall"), std::vector<std::string>{"HEAD"});
    EXPECT_EQ(methodsFor(server, "/not-implemented"), (std::vector<std::string>{"HEAD", "GET"}));
}

TEST(LinkSession, CredentialsAndFragmentsAreNotSent) {
    LocalHttpServer server(page);
    LinkChecker checker = checkerWith(loopbackOptions());
    std::string address = "http://user:secret@127.0.0.1:" + std::to_string(server.port()) + "/ok#part";
    EXPECT_EQ(checker.check({address}, nullptr).at(address), LinkStatus::works());
    std::vector<HttpRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/ok");
    EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
    EXPECT_EQ(requests[0].header("Cookie"), std::nullopt);
}

TEST(LinkSession, AtMostTwoConnectionsToOneHost) {
    LocalHttpServer server(page);
    LinkChecker checker = checkerWith(loopbackOptions());
    std::vector<std::string> addresses;
    for (int i = 0; i < 40; ++i) addresses.push_back(server.url("/ok/" + std::to_string(i)));
    LinkChecker::Results results = checker.check(addresses, nullptr);
    EXPECT_EQ(results.size(), 40u);
    for (const auto& [address, status] : results) EXPECT_EQ(status, LinkStatus::works()) << address;
    EXPECT_LE(server.connectionsAccepted(), 2u);
}

TEST(LinkSession, ClosedPortCannotConnect) {
    testing::ClosedPort closed;
    std::string address = closed.url("/");
    EXPECT_EQ(checkerWith(loopbackOptions()).check({address}, nullptr).at(address), LinkStatus::cannotConnect());
}

TEST(LinkSession, LocalDestinationsAreRefusedWithoutContact) {
    LocalHttpServer server(page);
    std::atomic<int> lookups = 0;
    LinkSession::Options options;  // loopback not allowed
    options.resolve = [&](const std::string& host) {
        ++lookups;
        if (host == "rebound.test") return NameResolution::found({"127.0.0.1", "::1", "0.0.0.0"});
        return NameResolution::found({"::ffff:127.0.0.1"});
    };
    std::string port = std::to_string(server.port());
    std::vector<std::string> addresses{server.url("/ok"),
                                       "http://[::1]:" + port + "/ok",
                                       "http://[::ffff:127.0.0.1]:" + port + "/ok",
                                       "http://2130706433:" + port + "/ok",
                                       "http://0.0.0.0:" + port + "/ok",
                                       "http://localhost:" + port + "/ok",
                                       "http://app.localhost:" + port + "/ok",
                                       "http://rebound.test:" + port + "/ok",
                                       "http://mapped.test:" + port + "/ok"};
    LinkChecker::Results results = checkerWith(options).check(addresses, nullptr);
    ASSERT_EQ(results.size(), addresses.size());
    for (const auto& [address, status] : results) EXPECT_EQ(status, LinkStatus::uncertain()) << address;
    EXPECT_EQ(server.connectionsAccepted(), 0u);
    // Names of this computer are refused before any look-up.
    EXPECT_EQ(lookups, 2);
}

TEST(LinkSession, RedirectionsToLocalDestinationsAreRefused) {
    LocalHttpServer target(page);
    std::string toTarget = "http://0.0.0.0:" + std::to_string(target.port()) + "/ok";
    std::string toName = "http://localhost:" + std::to_string(target.port()) + "/ok";
    LocalHttpServer server([&](const HttpRequest& request) {
        return HttpResponse::redirect(302, request.target == "/a" ? toTarget : toName);
    });
    LinkSession::Options options = loopbackOptions();
    options.resolve = [](const std::string& host) {
        EXPECT_EQ(host, "localhost");
        return NameResolution::found({"127.0.0.1"});
    };
    LinkChecker checker = checkerWith(options);
    auto results = checker.check({server.url("/a"), server.url("/b")}, nullptr);
    EXPECT_EQ(results.at(server.url("/a")), LinkStatus::uncertain());
    // The test switch lets loopback names through, so the name leads to the target.
    EXPECT_EQ(results.at(server.url("/b")), LinkStatus::works());
    EXPECT_EQ(methodsFor(target, "/ok").size(), 1u);
}

TEST(LinkSession, NamesAreResolvedAndOnlyAMissingNameIsNotFound) {
    LocalHttpServer server(page);
    std::atomic<int> missingLookups = 0;
    LinkSession::Options options = loopbackOptions();
    options.resolve = [&](const std::string& host) {
        if (host == "site.test") return NameResolution::found({"0.0.0.0", "127.0.0.1"});
        if (host == "missing.test") {
            ++missingLookups;
            return NameResolution::notFound();
        }
        return NameResolution::unavailable();
    };
    std::string port = std::to_string(server.port());
    std::string site = "http://Site.test:" + port + "/ok";
    std::string missing = "http://missing.test:" + port + "/ok";
    std::string offline = "http://offline.test:" + port + "/ok";
    LinkChecker::Results results = checkerWith(options).check({site, missing, offline}, nullptr);
    EXPECT_EQ(results.at(site), LinkStatus::works());
    EXPECT_EQ(results.at(missing), LinkStatus::siteNotFound());
    EXPECT_EQ(results.at(offline), LinkStatus::uncertain());
    EXPECT_EQ(missingLookups, 2);  // asked again once
    std::vector<HttpRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Host"), "site.test:" + port);
}

TEST(LinkSession, StoppingEndsRequestsUnderWay) {
    LocalHttpServer server(page);
    LocalHttpServer quick(page);
    LinkSession::Options options = loopbackOptions();
    options.totalTimeout = std::chrono::minutes(10);
    options.idleTimeout = std::chrono::minutes(10);
    LinkChecker checker = checkerWith(options);
    std::stop_source stop;
    LinkChecker::Results results;
    std::vector<std::string> addresses{server.url("/stall"), server.url("/stall?2"), quick.url("/ok")};
    std::mutex mutex;
    std::condition_variable progressed;
    int answers = 0;
    auto progress = [&](int count) {
        {
            std::lock_guard lock(mutex);
            answers = count;
        }
        progressed.notify_all();
    };
    std::thread checking([&] { results = checker.check(addresses, progress, stop.get_token()); });
    bool stallsArrived = server.waitForRequests(2);
    bool quickAnswered = false;
    {
        std::unique_lock lock(mutex);
        quickAnswered = progressed.wait_for(lock, std::chrono::seconds(30), [&] { return answers >= 1; });
    }
    // Both stalls are under way (the quick page answered beside them).
    stop.request_stop();
    checking.join();
    EXPECT_TRUE(stallsArrived);
    EXPECT_TRUE(quickAnswered);
    EXPECT_EQ(results.at(server.url("/stall")), LinkStatus::uncertain());
    EXPECT_EQ(results.at(server.url("/stall?2")), LinkStatus::uncertain());
    EXPECT_EQ(results.at(quick.url("/ok")), LinkStatus::works());
}

TEST(LinkSession, FetchReportsWhyItFailed) {
    LocalHttpServer server(page);
    LinkSession::Options options = loopbackOptions();
    options.totalTimeout = std::chrono::milliseconds(300);
    options.resolve = [](const std::string& host) {
        return host == "gone.test" ? NameResolution::notFound() : NameResolution::unavailable();
    };
    LinkSession session(options);
    auto kindOf = [&](const std::string& url) {
        try {
            session.fetch(url, "HEAD", {});
        } catch (const FetchError& error) {
            return error.kind;
        }
        return FetchError::Kind::other;
    };
    EXPECT_EQ(kindOf(server.url("/stall")), FetchError::Kind::timedOut);
    EXPECT_EQ(kindOf(server.url("/loop")), FetchError::Kind::tooManyRedirects);
    EXPECT_EQ(kindOf(server.url("/to-ftp")), FetchError::Kind::unsupportedURL);
    EXPECT_EQ(kindOf("http://gone.test/"), FetchError::Kind::cannotFindHost);
    EXPECT_EQ(kindOf("http://offline.test/"), FetchError::Kind::resolverUnavailable);
    EXPECT_EQ(kindOf("ftp://127.0.0.1/"), FetchError::Kind::unsupportedURL);
    EXPECT_EQ(session.fetch(server.url("/gone"), "GET", {}), 404);
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(session.fetch(server.url("/ok"), "HEAD", stopped.get_token()), FetchError);
}

}  // namespace
}  // namespace quendral
