#include "core/cleanup/link_checker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <variant>

#include "core/cleanup/fetch_error.h"
#include "tests/support/link_check/scripted_fetch.h"

namespace quendral {
namespace {

using Kind = FetchError::Kind;
using Reply = testing::ScriptedFetch::Reply;
using testing::ScriptedFetch;

LinkChecker quickChecker(int concurrency, LinkChecker::Fetch fetch) {
    LinkChecker checker(concurrency, std::move(fetch));
    checker.retryDelay = std::chrono::milliseconds(0);
    return checker;
}

TEST(LinkChecker, ConcurrencyIsAtLeastOne) {
    auto fetch = [](const std::string&, const std::string&, std::stop_token) { return 200; };
    EXPECT_EQ(LinkChecker(0, fetch).concurrency, 1);
    EXPECT_EQ(LinkChecker(-5, fetch).concurrency, 1);
    EXPECT_EQ(LinkChecker(8, fetch).concurrency, 8);
    EXPECT_EQ(LinkChecker(8, fetch).retryDelay, std::chrono::seconds(2));
}

TEST(LinkChecker, ClassifiesStatuses) {
    const std::vector<std::pair<int, LinkStatus>> cases{
        {200, LinkStatus::works()},       {204, LinkStatus::works()},        {304, LinkStatus::works()},
        {399, LinkStatus::works()},       {404, LinkStatus::gone(404)},      {410, LinkStatus::gone(410)},
        {199, LinkStatus::uncertain()},   {400, LinkStatus::uncertain()},    {403, LinkStatus::uncertain()},
        {500, LinkStatus::uncertain()},   {0, LinkStatus::uncertain()},      {-1, LinkStatus::uncertain()},
    };
    for (const auto& [status, expected] : cases) EXPECT_EQ(LinkChecker::classify(status), expected) << status;
    EXPECT_TRUE(LinkStatus::gone(404).isBroken());
    EXPECT_TRUE(LinkStatus::siteNotFound().isBroken());
    EXPECT_TRUE(LinkStatus::cannotConnect().isBroken());
    EXPECT_FALSE(LinkStatus::works().isBroken());
    EXPECT_FALSE(LinkStatus::uncertain().isBroken());
    EXPECT_NE(LinkStatus::gone(404), LinkStatus::gone(410));
}

TEST(LinkChecker, ClassifiesErrors) {
    EXPECT_EQ(LinkChecker::classify(FetchError(Kind::cannotFindHost)), LinkStatus::siteNotFound());
    EXPECT_EQ(LinkChecker::classify(FetchError(Kind::cannotConnectToHost)), LinkStatus::cannotConnect());
    for (Kind kind : {Kind::resolverUnavailable, Kind::blockedAddress, Kind::timedOut, Kind::cancelled,
                      Kind::tooManyRedirects, Kind::unsupportedURL, Kind::secureConnectionFailed,
                      Kind::badServerResponse, Kind::other}) {
        EXPECT_EQ(LinkChecker::classify(FetchError(kind)), LinkStatus::uncertain()) << static_cast<int>(kind);
    }
    EXPECT_EQ(LinkChecker::classify(std::runtime_error("x")), LinkStatus::uncertain());
}

TEST(LinkChecker, HeadThenGetOnlyWhereItCounts) {
    struct Case {
        std::vector<Reply> replies;
        LinkStatus expected;
        std::vector<std::string> methods;
    };
    const std::vector<std::string> head{"HEAD"};
    const std::vector<std::string> headGet{"HEAD", "GET"};
    const std::vector<Case> cases{
        {{200}, LinkStatus::works(), head},
        {{204}, LinkStatus::works(), head},
        {{399}, LinkStatus::works(), head},
        {{400}, LinkStatus::uncertain(), head},
        {{401}, LinkStatus::uncertain(), head},
        {{429}, LinkStatus::uncertain(), head},
        {{500}, LinkStatus::uncertain(), head},
        {{503}, LinkStatus::uncertain(), head},
        {{199}, LinkStatus::uncertain(), head},
        {{405, 200}, LinkStatus::works(), headGet},
        {{403, 403}, LinkStatus::uncertain(), headGet},
        {{404, 404}, LinkStatus::gone(404), headGet},
        {{404, 200}, LinkStatus::works(), headGet},
        {{410, 410}, LinkStatus::gone(410), headGet},
        {{410, 404}, LinkStatus::gone(404), headGet},
        {{501, Kind::timedOut}, LinkStatus::uncertain(), headGet},
        {{404, Kind::cannotConnectToHost}, LinkStatus::cannotConnect(), headGet},
        {{Kind::cannotConnectToHost}, LinkStatus::cannotConnect(), head},
        {{Kind::timedOut}, LinkStatus::uncertain(), head},
        {{Kind::resolverUnavailable}, LinkStatus::uncertain(), head},
        {{Kind::blockedAddress}, LinkStatus::uncertain(), head},
        {{Kind::other}, LinkStatus::uncertain(), head},
        // Only a missing site is asked again, once.
        {{Kind::cannotFindHost, Kind::cannotFindHost}, LinkStatus::siteNotFound(), {"HEAD", "HEAD"}},
        {{Kind::cannotFindHost, 200}, LinkStatus::works(), {"HEAD", "HEAD"}},
        {{Kind::cannotFindHost, 404, 404}, LinkStatus::gone(404), {"HEAD", "HEAD", "GET"}},
    };
    std::map<std::string, std::vector<Reply>> script;
    std::vector<std::string> addresses;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::string address = "https://case" + std::to_string(i) + ".example/";
        script[address] = cases[i].replies;
        addresses.push_back(address);
    }
    ScriptedFetch fetch(script);
    std::atomic<int> waits = 0;
    LinkChecker checker = quickChecker(4, fetch.function());
    checker.wait = [&waits](std::chrono::milliseconds duration, std::stop_token) {
        EXPECT_EQ(duration, std::chrono::milliseconds(0));
        ++waits;
    };
    LinkChecker::Results results = checker.check(addresses, nullptr);
    ASSERT_EQ(results.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(results.at(addresses[i]), cases[i].expected) << "case " << i;
        EXPECT_EQ(fetch.calls(addresses[i]), cases[i].methods) << "case " << i;
    }
    EXPECT_EQ(waits, 3);
}

TEST(LinkChecker, ChecksEachWebAddressOnceUnderItsOwnText) {
    ScriptedFetch fetch({{"http://a.example/", {200}},
                         {"https://b.example/", {404, 404}},
                         {"http://c.example/x", {200}},
                         {"http://d.example/%C3%A9%20x", {200}}});
    LinkChecker checker = quickChecker(2, fetch.function());
    std::vector<int> progress;
    LinkChecker::Results results = checker.check(
        {"http://a.example/", "http://a.example/", "ftp://a.example/", "a.example", "", "mailto:x@a.example",
         "HTTPS://B.example", "http://user:secret@c.example/x#part", "http://d.example/é x", "http://",
         "http://e.example:99999/", "https://[::1/"},
        [&progress](int answers) { progress.push_back(answers); });

    LinkChecker::Results expected{{"http://a.example/", LinkStatus::works()},
                                  {"HTTPS://B.example", LinkStatus::gone(404)},
                                  {"http://user:secret@c.example/x#part", LinkStatus::works()},
                                  {"http://d.example/é x", LinkStatus::works()},
                                  {"http://", LinkStatus::uncertain()},
                                  {"http://e.example:99999/", LinkStatus::uncertain()}};
    EXPECT_EQ(results, expected);
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // Credentials and fragments never reach a request; unusable addresses make none.
    EXPECT_EQ(fetch.callCount(), 5u);
    EXPECT_EQ(fetch.calls("http://a.example/").size(), 1u);
}

TEST(LinkChecker, EmptyOrNonWebListsCallNothing) {
    int progressCalls = 0;
    int fetches = 0;
    LinkChecker checker(2, [&fetches](const std::string&, const std::string&, std::stop_token) {
        ++fetches;
        return 200;
    });
    EXPECT_TRUE(checker.check({}, [&](int) { ++progressCalls; }).empty());
    EXPECT_TRUE(checker.check({"ftp://x/", "javascript:void(0)", " "}, [&](int) { ++progressCalls; }).empty());
    EXPECT_EQ(progressCalls, 0);
    EXPECT_EQ(fetches, 0);
}

TEST(LinkChecker, NeverMoreThanConcurrencyUnderWayAndProgressInOrder) {
    std::mutex mutex;
    std::condition_variable changed;
    int inFlight = 0;
    int mostInFlight = 0;
    int entered = 0;
    std::vector<std::pair<int, int>> progressAndStarted;
    LinkChecker checker(2, [&](const std::string&, const std::string&, std::stop_token) {
        std::unique_lock lock(mutex);
        ++entered;
        mostInFlight = std::max(mostInFlight, ++inFlight);
        changed.notify_all();
        // Hold each request until a second one runs beside it (the last runs alone).
        changed.wait(lock, [&] { return inFlight == 2 || entered == 5; });
        --inFlight;
        return 200;
    });
    std::vector<std::string> addresses;
    for (int i = 0; i < 5; ++i) addresses.push_back("https://site" + std::to_string(i) + ".example/");
    auto results = checker.check(addresses, [&](int answers) {
        std::lock_guard lock(mutex);
        progressAndStarted.emplace_back(answers, entered);
    });
    EXPECT_EQ(results.size(), 5u);
    EXPECT_EQ(mostInFlight, 2);
    ASSERT_EQ(progressAndStarted.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(progressAndStarted[i].first, i + 1);
        // Each answer makes room for exactly one new check, after its progress.
        EXPECT_LE(progressAndStarted[i].second, std::min(5, i + 2));
    }
}

TEST(LinkChecker, ChecksRunOnAsManyThreadsAsRunAtOnce) {
    std::atomic<int> fetchingThreads = 0;
    LinkChecker checker(3, [&](const std::string&, const std::string&, std::stop_token) {
        thread_local bool counted = false;
        if (!std::exchange(counted, true)) ++fetchingThreads;
        return 200;
    });
    std::vector<std::string> addresses;
    for (int i = 0; i < 40; ++i) addresses.push_back("https://site" + std::to_string(i) + ".example/");
    EXPECT_EQ(checker.check(addresses, nullptr).size(), 40u);
    EXPECT_LE(fetchingThreads, 3);
}

TEST(LinkChecker, StopDuringTheRetryWaitIsUncertainWithoutASecondRequest) {
    ScriptedFetch fetch({{"https://missing.example/", {Kind::cannotFindHost}}});
    LinkChecker checker(1, fetch.function());
    checker.retryDelay = std::chrono::hours(1);
    std::mutex mutex;
    std::condition_variable entered;
    bool waiting = false;
    checker.wait = [&](std::chrono::milliseconds duration, std::stop_token stop) {
        {
            std::lock_guard lock(mutex);
            waiting = true;
        }
        entered.notify_all();
        LinkChecker::stoppableWait(duration, stop);
    };
    std::stop_source stop;
    LinkChecker::Results results;
    std::thread checking([&] { results = checker.check({"https://missing.example/"}, nullptr, stop.get_token()); });
    {
        std::unique_lock lock(mutex);
        entered.wait(lock, [&] { return waiting; });
    }
    stop.request_stop();
    checking.join();
    EXPECT_EQ(results.at("https://missing.example/"), LinkStatus::uncertain());
    EXPECT_EQ(fetch.callCount(), 1u);
}

TEST(LinkChecker, StopStartsNothingNewAndKeepsAnswersOfRunningChecks) {
    std::stop_source stop;
    std::mutex mutex;
    std::condition_variable changed;
    int entered = 0;
    LinkChecker checker(2, [&](const std::string& url, const std::string&, std::stop_token token) -> int {
        std::unique_lock lock(mutex);
        ++entered;
        changed.notify_all();
        if (url.find("quick") != std::string::npos) return 200;
        // The slow ones end only when stopped, as a transfer under way does.
        std::condition_variable_any stopped;
        stopped.wait(lock, token, [] { return false; });
        throw FetchError(Kind::cancelled);
    });
    std::vector<std::string> addresses{"https://quick.example/", "https://slow1.example/", "https://slow2.example/",
                                       "https://slow3.example/", "https://slow4.example/"};
    std::vector<int> progress;
    LinkChecker::Results results;
    std::thread checking([&] {
        results = checker.check(addresses, [&](int answers) { progress.push_back(answers); }, stop.get_token());
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return entered == 3; });  // quick answered, two slow ones running
    }
    stop.request_stop();
    checking.join();
    EXPECT_EQ(entered, 3);
    EXPECT_EQ(results.size(), 3u);
    EXPECT_EQ(results.at("https://quick.example/"), LinkStatus::works());
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3}));
    for (const auto& [address, status] : results) {
        if (address != "https://quick.example/") {
            EXPECT_EQ(status, LinkStatus::uncertain()) << address;
        }
    }
}

TEST(LinkChecker, SiteNotFoundStandsWhenStoppedBeforeTheRetry) {
    std::stop_source stop;
    LinkChecker checker(1, [&stop](const std::string&, const std::string&, std::stop_token) -> int {
        stop.request_stop();
        throw FetchError(Kind::cannotFindHost);
    });
    int waits = 0;
    checker.wait = [&waits](std::chrono::milliseconds, std::stop_token) { ++waits; };
    auto results = checker.check({"https://missing.example/", "https://next.example/"}, nullptr, stop.get_token());
    EXPECT_EQ(results, (LinkChecker::Results{{"https://missing.example/", LinkStatus::siteNotFound()}}));
    EXPECT_EQ(waits, 0);
}

}  // namespace
}  // namespace quendral
