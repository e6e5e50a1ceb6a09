#include "core/cleanup/link_checker.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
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

// A fixed set of threads, each running the checks handed to it one after
// another and handing the answers back; a thread per address cost as much as
// the checks themselves. Going away, it lets the threads end and joins them.
class CheckWorkers {
public:
    using Check = std::function<LinkStatus(std::size_t index)>;

    CheckWorkers(std::size_t count, Check check) : check_(std::move(check)) {
        threads_.reserve(count);
        for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([this] { work(); });
    }

    ~CheckWorkers() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        handed_.notify_all();
        threads_.clear();
    }

    CheckWorkers(const CheckWorkers&) = delete;
    CheckWorkers& operator=(const CheckWorkers&) = delete;

    void hand(std::size_t index) {
        {
            std::lock_guard lock(mutex_);
            checks_.push_back(index);
        }
        handed_.notify_one();
    }

    // Waits for the next answer of a check handed out.
    std::pair<std::size_t, LinkStatus> nextAnswer() {
        std::unique_lock lock(mutex_);
        arrived_.wait(lock, [this] { return !answers_.empty(); });
        std::pair<std::size_t, LinkStatus> answer = answers_.front();
        answers_.pop_front();
        return answer;
    }

private:
    void work() {
        while (true) {
            std::size_t index = 0;
            {
                std::unique_lock lock(mutex_);
                handed_.wait(lock, [this] { return closed_ || !checks_.empty(); });
                if (closed_) return;
                index = checks_.front();
                checks_.pop_front();
            }
            LinkStatus answer = check_(index);
            {
                std::lock_guard lock(mutex_);
                answers_.emplace_back(index, answer);
            }
            arrived_.notify_one();
        }
    }

    Check check_;
    std::mutex mutex_;
    std::condition_variable handed_;
    std::condition_variable arrived_;
    std::deque<std::size_t> checks_;
    std::deque<std::pair<std::size_t, LinkStatus>> answers_;
    bool closed_ = false;
    std::vector<std::jthread> threads_;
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

    const std::size_t workerCount = std::min(pending.size(), static_cast<std::size_t>(concurrency));
    CheckWorkers workers(workerCount, [this, &pending, stop](std::size_t index) { return status(pending[index], stop); });
    std::size_t started = 0;
    for (; started < workerCount; ++started) workers.hand(started);
    for (std::size_t running = workerCount; running > 0;) {
        auto [index, answer] = workers.nextAnswer();
        --running;
        results.emplace(pending[index], answer);
        if (progress) progress(static_cast<int>(results.size()));
        if (!stop.stop_requested() && started < pending.size()) {
            workers.hand(started++);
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
