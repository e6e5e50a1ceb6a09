#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace quendral::testing {

struct HttpRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased

    std::optional<std::string> header(std::string_view name) const;
};

struct HttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::size_t bodyBytes = 0;  // sent to anything but HEAD, as far as the client takes it
    bool stall = false;         // answer nothing; hold the connection until either side stops
    std::string body = {};      // when not empty: sent instead of bodyBytes of filler
    // When more than the body: the length announced, so that the client
    // still waits for the rest, which never comes while it holds on.
    std::size_t announcedBytes = 0;

    static HttpResponse content(std::string body, int status = 200) { return {status, {}, 0, false, std::move(body)}; }

    static HttpResponse redirect(int status, std::string location) {
        return {status, {{"Location", std::move(location)}}, 0, false, {}};
    }
    static HttpResponse stalling() { return {0, {}, 0, true, {}}; }
};

// A small HTTP/1.1 server on a loopback address for the tests' own traffic:
// keeps connections alive, answers through the handler, records what came.
// It is bounded: it stops by itself after `lifetime`, and takes at most
// 50,000 connections.
class LocalHttpServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    explicit LocalHttpServer(Handler handler, std::string address = "127.0.0.1",
                             std::chrono::seconds lifetime = std::chrono::seconds(120));
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int port() const { return port_; }
    const std::string& address() const { return address_; }
    // "http://<address>:<port>" followed by the path.
    std::string url(std::string_view path) const;

    std::vector<HttpRequest> requests() const;
    std::size_t connectionsAccepted() const { return accepted_; }
    int mostOpenConnections() const { return mostOpen_; }
    std::size_t bodyBytesSent() const { return bodyBytes_; }
    // Whether that many requests came within the limit.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

    // Closes every connection and stops accepting; the destructor does it too.
    void stop();

private:
    void acceptLoop();
    void serve(int connection);
    bool waitFor(int fd, short events) const;
    bool sendAll(int fd, const char* data, std::size_t size);

    Handler handler_;
    std::string address_;
    int port_ = 0;
    int listener_ = -1;
    int stopEvent_ = -1;
    std::chrono::steady_clock::time_point deadline_;

    mutable std::mutex mutex_;
    mutable std::condition_variable requestArrived_;
    std::vector<HttpRequest> requests_;
    std::vector<std::thread> connections_;
    std::atomic<std::size_t> accepted_{0};
    std::atomic<int> open_{0};
    std::atomic<int> mostOpen_{0};
    std::atomic<std::size_t> bodyBytes_{0};
    std::atomic<bool> stopped_{false};
    std::thread acceptor_;
};

}  // namespace quendral::testing
