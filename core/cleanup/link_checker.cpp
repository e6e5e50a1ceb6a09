#include "core/cleanup/link_checker.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "core/cleanup/fetch_error.h"
#include "core/cleanup/request_url.h"
#include "core/cleanup/url_components.h"

namespace quendral {
namespace {

// Statuses after which a HEAD may have been refused while a GET would work.
bool needsGet(int status) {
    return status == 403 || status == 404 || status == 405 || status == 410 || status == 501;
}

// Answers of the running checks, handed to the checking thread.
struct Answers {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::pair<std::size_t, LinkStatus>> queue;
};

}  // namespace

bool LinkChecker::isWebAddress(const std::string& address) {
    std::optional<UrlComponents> parts = UrlComponents::parseLeniently(address);
    if (!parts || !parts->scheme) return false;
    std::string scheme = *parts->scheme;
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return scheme == "http" || scheme == "https";
}

LinkChecker::LinkChecker(int concurrency, Fetch fetch)
    : fetch(std::move(fetch)), concurrency(std::max(1, concurrency)) {}

LinkChecker::Results LinkChecker::check(const std::vector<std::string>& addresses, const Progress& progress,
                                        std::stop_token stop) const {
    std::vector<std::string> pending;
    std::unordered_set<std::string, CanonicalHash, CanonicalEqual> seen;
    for (const std::string& address : addresses) {
        if (isWebAddress(address) && seen.insert(address).second) pending.push_back(address);
    }
    Results results;
    if (pending.empty()) return results;

    Answers answers;
    std::vector<std::jthread> children(pending.size());  // joined before `answers` goes
    auto start = [&](std::size_t index) {
        children[index] = std::jthread([this, &pending, &answers, index, stop] {
            LinkStatus answer = status(pending[index], stop);
            {
                std::lock_guard lock(answers.mutex);
                answers.queue.emplace_back(index, answer);
            }
            answers.arrived.notify_one();
        });
    };
    std::size_t started = 0;
    std::size_t running = 0;
    for (; started < std::min(pending.size(), static_cast<std::size_t>(concurrency)); ++started, ++running) {
        start(started);
    }
    while (running > 0) {
        std::pair<std::size_t, LinkStatus> answer;
        {
            std::unique_lock lock(answers.mutex);
            answers.arrived.wait(lock, [&answers] { return !answers.queue.empty(); });
            answer = answers.queue.front();
            answers.queue.pop_front();
        }
        children[answer.first].join();
        --running;
        results.emplace(pending[answer.first], answer.second);
        if (progress) progress(static_cast<int>(results.size()));
        if (!stop.stop_requested() && started < pending.size()) {
            start(started++);
            ++running;
        }
    }
    return results;
}

LinkStatus LinkChecker::status(const std::string& address, std::stop_token stop) const {
    std::optional<RequestURL> request = RequestURL::make(address);
    if (!request) return LinkStatus::uncertain();
    LinkStatus first = probe(request->text, stop);
    if (first.kind != LinkStatus::Kind::siteNotFound || stop.stop_requested()) return first;
    // A name that just failed may be there a moment later; one more try.
    wait(retryDelay, stop);
    if (stop.stop_requested()) return LinkStatus::uncertain();
    return probe(request->text, stop);
}

LinkStatus LinkChecker::probe(const std::string& url, std::stop_token stop) const {
    int status = 0;
    try {
        status = fetch(url, "HEAD", stop);
        if (!needsGet(status)) return classify(status);
        // Some sites refuse HEAD; only the GET's answer counts then.
        return classify(fetch(url, "GET", stop));
    } catch (const std::exception& error) {
        return classify(error);
    } catch (...) {
        return LinkStatus::uncertain();
    }
}

LinkStatus LinkChecker::classify(int status) {
    if (status >= 200 && status <= 399) return LinkStatus::works();
    if (status == 404 || status == 410) return LinkStatus::gone(status);
    return LinkStatus::uncertain();
}

LinkStatus LinkChecker::classify(const std::exception& error) {
    const auto* fetchError = dynamic_cast<const FetchError*>(&error);
    if (fetchError == nullptr) return LinkStatus::uncertain();
    switch (fetchError->kind) {
    case FetchError::Kind::cannotFindHost: return LinkStatus::siteNotFound();
    case FetchError::Kind::cannotConnectToHost: return LinkStatus::cannotConnect();
    default: return LinkStatus::uncertain();
    }
}

LinkChecker::Fetch LinkChecker::urlSession(LinkSession::Options options) {
    struct Shared {
        LinkSession::Options options;
        std::once_flag made;
        std::unique_ptr<LinkSession> session;
    };
    auto shared = std::make_shared<Shared>();
    shared->options = std::move(options);
    return [shared](const std::string& url, const std::string& method, std::stop_token stop) {
        std::call_once(shared->made, [&shared] { shared->session = std::make_unique<LinkSession>(shared->options); });
        return shared->session->fetch(url, method, stop);
    };
}

void LinkChecker::stoppableWait(std::chrono::milliseconds duration, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    never.wait_for(lock, stop, duration, [] { return false; });
}

}  // namespace quendral
