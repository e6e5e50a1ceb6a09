#include "core/cleanup/link_session.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/cleanup/fetch_error.h"
#include "core/cleanup/request_url.h"

namespace quendral {
namespace {

// libcurl's process-wide set-up, done once before the first handle.
void prepareCurl() {
    static const CURLcode prepared = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (prepared != CURLE_OK) throw FetchError(FetchError::Kind::other, curl_easy_strerror(prepared));
}

bool isRedirection(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

long wholeSecondsAtLeastOne(std::chrono::milliseconds duration) {
    return std::max<long>(1, static_cast<long>((duration.count() + 999) / 1000));
}

FetchError::Kind kindOf(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_CONNECT: return FetchError::Kind::cannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT: return FetchError::Kind::timedOut;
    case CURLE_ABORTED_BY_CALLBACK: return FetchError::Kind::cancelled;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return FetchError::Kind::unsupportedURL;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_SHUTDOWN_FAILED: return FetchError::Kind::secureConnectionFailed;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return FetchError::Kind::badServerResponse;
    default: return FetchError::Kind::other;
    }
}

}  // namespace

// One request of a fetch (a fetch is one request per redirection).
struct LinkSession::Hop {
    CURL* easy = nullptr;
    curl_slist* pinned = nullptr;
    const AddressPolicy* policy = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};
    std::atomic<bool> cancelled{false};
    std::atomic<bool> refused{false};
    bool sawBody = false;  // written on the driver's thread, read after `done`

    // Written by the driver under its lock, then `done`.
    CURLcode code = CURLE_OK;
    long status = 0;
    std::optional<std::string> location;
    bool done = false;

    Hop() = default;
    Hop(const Hop&) = delete;
    Hop& operator=(const Hop&) = delete;
    ~Hop() {
        if (easy != nullptr) curl_easy_cleanup(easy);
        curl_slist_free_all(pinned);
    }

    // Every connection, whatever name, redirection or address led to it, is
    // checked on the address it is about to use.
    static curl_socket_t openSocket(void* data, curlsocktype, curl_sockaddr* address) {
        auto* hop = static_cast<Hop*>(data);
        if (!hop->policy->allows(&address->addr)) {
            hop->refused = true;
            return CURL_SOCKET_BAD;
        }
        return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    }

    // The status is all a check needs: a body ends the request at its first byte.
    static std::size_t write(char*, std::size_t, std::size_t, void* data) {
        static_cast<Hop*>(data)->sawBody = true;
        return 0;
    }

    static int progress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<Hop*>(data)->cancelled ? 1 : 0;
    }
};

// The thread that drives every transfer of the session through one multi handle.
class LinkSession::Driver {
public:
    explicit Driver(int maxHostConnections) : multi_(curl_multi_init()) {
        if (multi_ == nullptr) throw FetchError(FetchError::Kind::other, "no multi handle");
        curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(std::max(1, maxHostConnections)));
    }

    ~Driver() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        curl_multi_wakeup(multi_);
        if (thread_.joinable()) thread_.join();
        curl_multi_cleanup(multi_);
    }

    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // Runs the hop's transfer; returns when it is done, cancelled included.
    void perform(Hop& hop, std::stop_token stop) {
        std::call_once(started_, [this] { thread_ = std::thread([this] { run(); }); });
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                hop.code = CURLE_ABORTED_BY_CALLBACK;
                hop.done = true;
                return;
            }
            incoming_.push_back(&hop);
        }
        curl_multi_wakeup(multi_);
        std::stop_callback onStop(stop, [this, &hop] {
            hop.cancelled = true;
            curl_multi_wakeup(multi_);
        });
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [&hop] { return hop.done; });
    }

private:
    void run() {
        while (true) {
            std::vector<Hop*> arrived;
            bool stopping = false;
            {
                std::lock_guard lock(mutex_);
                arrived.swap(incoming_);
                stopping = stopping_;
            }
            for (Hop* hop : arrived) {
                if (curl_multi_add_handle(multi_, hop->easy) == CURLM_OK) {
                    active_.push_back(hop);
                } else {
                    complete(*hop, CURLE_FAILED_INIT, 0, std::nullopt);
                }
            }
            for (Hop* hop : std::vector<Hop*>(active_)) {
                if (stopping || hop->cancelled) finish(*hop, CURLE_ABORTED_BY_CALLBACK);
            }
            if (stopping) return;
            int running = 0;
            curl_multi_perform(multi_, &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
                if (message->msg != CURLMSG_DONE) continue;
                Hop* hop = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &hop);
                CURLcode code = message->data.result;
                if (hop != nullptr) finish(*hop, code);
            }
            curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
    }

    void finish(Hop& hop, CURLcode code) {
        long status = 0;
        curl_easy_getinfo(hop.easy, CURLINFO_RESPONSE_CODE, &status);
        char* location = nullptr;
        curl_easy_getinfo(hop.easy, CURLINFO_REDIRECT_URL, &location);
        std::optional<std::string> redirect;
        if (location != nullptr) redirect = location;
        curl_multi_remove_handle(multi_, hop.easy);
        std::erase(active_, &hop);
        complete(hop, code, status, std::move(redirect));
    }

    void complete(Hop& hop, CURLcode code, long status, std::optional<std::string> location) {
        {
            std::lock_guard lock(mutex_);
            hop.code = code;
            hop.status = status;
            hop.location = std::move(location);
            hop.done = true;
        }
        finished_.notify_all();
    }

    CURLM* multi_;
    std::mutex mutex_;
    std::condition_variable finished_;
    std::vector<Hop*> incoming_;
    bool stopping_ = false;
    std::once_flag started_;
    std::thread thread_;
    std::vector<Hop*> active_;  // the driver's thread only
};

namespace {

struct Response {
    long status;
    std::optional<std::string> location;
};

// The numeric addresses the request may use, as libcurl's pinned resolution
// of the host; empty for a numeric host.
std::vector<std::string> destinations(const RequestURL& request, const LinkSession::Options& options) {
    if (!options.policy.allowsName(request.host)) {
        throw FetchError(FetchError::Kind::blockedAddress, request.host);
    }
    if (std::optional<std::string> numeric = request.numericHost()) {
        if (!options.policy.allows(*AddressPolicy::classify(*numeric))) {
            throw FetchError(FetchError::Kind::blockedAddress, *numeric);
        }
        return {};
    }
    NameResolution resolution = options.resolve(request.host);
    if (resolution.kind == NameResolution::Kind::notFound) throw FetchError(FetchError::Kind::cannotFindHost);
    if (resolution.kind == NameResolution::Kind::unavailable) throw FetchError(FetchError::Kind::resolverUnavailable);
    std::vector<std::string> allowed;
    for (const std::string& address : resolution.addresses) {
        std::optional<AddressPolicy::AddressClass> addressClass = AddressPolicy::classify(address);
        if (addressClass && options.policy.allows(*addressClass)) allowed.push_back(address);
    }
    if (allowed.empty()) throw FetchError(FetchError::Kind::blockedAddress, request.host);
    return allowed;
}

std::string pinEntry(const RequestURL& request, const std::vector<std::string>& addresses) {
    std::string entry = request.host + ":" + std::to_string(request.port) + ":";
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        if (i > 0) entry += ",";
        bool v6 = addresses[i].find(':') != std::string::npos;
        entry += v6 ? "[" + addresses[i] + "]" : addresses[i];
    }
    return entry;
}

}  // namespace

LinkSession::LinkSession(Options options) : options_(std::move(options)) {
    prepareCurl();
    driver_ = std::make_unique<Driver>(options_.maxHostConnections);
}

LinkSession::LinkSession() : LinkSession(Options{}) {}

LinkSession::~LinkSession() = default;

int LinkSession::fetch(const std::string& url, const std::string& method, std::stop_token stop) {
    std::optional<RequestURL> request = RequestURL::make(url);
    if (!request) throw FetchError(FetchError::Kind::unsupportedURL);
    for (int redirections = 0;; ++redirections) {
        if (stop.stop_requested()) throw FetchError(FetchError::Kind::cancelled);
        std::vector<std::string> addresses = destinations(*request, options_);

        Hop hop;
        hop.policy = &options_.policy;
        hop.easy = curl_easy_init();
        if (hop.easy == nullptr) throw FetchError(FetchError::Kind::other, "no easy handle");
        if (!addresses.empty()) {
            hop.pinned = curl_slist_append(nullptr, pinEntry(*request, addresses).c_str());
            curl_easy_setopt(hop.easy, CURLOPT_RESOLVE, hop.pinned);
        }
        CURL* easy = hop.easy;
        curl_easy_setopt(easy, CURLOPT_URL, request->text.c_str());
        curl_easy_setopt(easy, CURLOPT_PRIVATE, &hop);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, hop.errorText);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirections are followed here, one checked request at a time.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        // A proxy would hide the destination from the address checks.
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Hop::openSocket);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &hop);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Hop::write);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &hop);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Hop::progress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &hop);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connectTimeout.count()));
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.totalTimeout.count()));
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, wholeSecondsAtLeastOne(options_.idleTimeout));
        if (method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else if (method == "GET") {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        } else {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        }

        driver_->perform(hop, stop);

        if (hop.code == CURLE_ABORTED_BY_CALLBACK) throw FetchError(FetchError::Kind::cancelled);
        // A response head decides, whatever happened after it (a body cut off
        // on purpose, a stall in the body).
        Response response{hop.status, hop.location};
        if (hop.status <= 0) {
            if (hop.refused) throw FetchError(FetchError::Kind::blockedAddress, request->host);
            if (hop.code == CURLE_COULDNT_RESOLVE_HOST) {
                bool missing = options_.resolve(request->host).kind == NameResolution::Kind::notFound;
                throw FetchError(missing ? FetchError::Kind::cannotFindHost : FetchError::Kind::resolverUnavailable);
            }
            throw FetchError(hop.code == CURLE_OK ? FetchError::Kind::badServerResponse : kindOf(hop.code),
                             hop.errorText[0] != '\0' ? hop.errorText : curl_easy_strerror(hop.code));
        }
        if (!isRedirection(response.status) || !response.location) return static_cast<int>(response.status);
        if (redirections >= options_.maxRedirects) throw FetchError(FetchError::Kind::tooManyRedirects);
        request = RequestURL::make(*response.location);
        if (!request) throw FetchError(FetchError::Kind::unsupportedURL, "redirected to an unsupported address");
    }
}

}  // namespace quendral
