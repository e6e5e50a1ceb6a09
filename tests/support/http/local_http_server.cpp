/*
 * Runs a small HTTP/1.1 server for tests on one loopback port. The constructor binds and listens,
 * then starts an accept thread that polls the listener and gives each accepted connection its own
 * thread running serve. serve reads up to a blank line, parses the head, records the request under
 * the mutex and wakes waitForRequests, then writes the handler's answer and loops for the next
 * request on the same connection. Every wait goes through waitFor, which also returns on the stop
 * eventfd or at the lifetime deadline, so stop can signal once and then join the accept thread and
 * all connection threads.
 */
#include "tests/support/http/local_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quendral::testing {
namespace {

// Past this many accepted connections, new ones are closed at once.
constexpr std::size_t maxConnections = 50'000;
// A buffer past this size with no blank line ends the connection.
constexpr std::size_t maxHead = 64 * 1024;

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return std::string(text);
}

// Splits the request line at its first two spaces into method and target, dropping the version;
// fewer than two spaces gives nullopt. Each later line with a colon becomes a header with a
// lower-cased name and a value trimmed of spaces and tabs; lines without one are skipped. E.g.
// "GET /a HTTP/1.1\r\nHost: x\r\n" gives GET, /a and (host, x).
std::optional<HttpRequest> parseHead(std::string_view head) {
    HttpRequest request;
    std::size_t lineEnd = head.find("\r\n");
    std::string_view line = head.substr(0, lineEnd);
    std::size_t firstSpace = line.find(' ');
    std::size_t secondSpace = line.find(' ', firstSpace + 1);
    if (firstSpace == std::string_view::npos || secondSpace == std::string_view::npos) return std::nullopt;
    request.method = std::string(line.substr(0, firstSpace));
    request.target = std::string(line.substr(firstSpace + 1, secondSpace - firstSpace - 1));
    // lineEnd + 2 < size stops at the final CRLF that serve leaves on the head, so no empty header
    // line is read.
    while (lineEnd != std::string_view::npos && lineEnd + 2 < head.size()) {
        std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        line = head.substr(start, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - start);
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        request.headers.emplace_back(lowercased(std::string(line.substr(0, colon))), trimmed(line.substr(colon + 1)));
    }
    return request;
}

}  // namespace

// Both sides are lower-cased, so lookups ignore case; the first header of that name wins.
std::optional<std::string> HttpRequest::header(std::string_view name) const {
    std::string wanted = lowercased(std::string(name));
    for (const auto& [key, value] : headers) {
        if (key == wanted) return value;
    }
    return std::nullopt;
}

LocalHttpServer::LocalHttpServer(Handler handler, std::string address, std::chrono::seconds lifetime)
    : handler_(std::move(handler)), address_(std::move(address)),
      deadline_(std::chrono::steady_clock::now() + lifetime) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    stopEvent_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Port zero: the system picks a free port, which getsockname reads back into port_.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // Only loopback addresses: the tests' traffic never leaves this computer.
    if (inet_pton(AF_INET, address_.c_str(), &local.sin_addr) != 1 || (ntohl(local.sin_addr.s_addr) >> 24) != 127) {
        throw std::invalid_argument("not a loopback address: " + address_);
    }
    int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    socklen_t length = sizeof local;
    if (listener_ < 0 || stopEvent_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(listener_, 512) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        throw std::runtime_error(std::string("test server: ") + std::strerror(errno));
    }
    port_ = ntohs(local.sin_port);
    // Started last, once port_ and both descriptors are set, since acceptLoop uses them.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

LocalHttpServer::~LocalHttpServer() {
    stop();
    ::close(listener_);
    ::close(stopEvent_);
}

void LocalHttpServer::stop() {
    // Only the first call does the work; later ones, the destructor's included, return at once.
    if (stopped_.exchange(true)) return;
    std::uint64_t one = 1;
    // The eventfd turns readable and nothing reads it, so every waitFor, now and later, sees the
    // stop.
    [[maybe_unused]] auto written = ::write(stopEvent_, &one, sizeof one);
    // The accept thread is joined before the list is taken, so no connection thread is added after
    // the swap.
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    // Joined outside the lock, since serve takes the mutex to record requests.
    for (std::thread& connection : connections) connection.join();
}

std::string LocalHttpServer::url(std::string_view path) const {
    return "http://" + address_ + ":" + std::to_string(port_) + std::string(path);
}

std::vector<HttpRequest> LocalHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool LocalHttpServer::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // True at once if enough requests already came; false if the limit passes first.
    return requestArrived_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

// Waits until `fd` is ready, the server stops or its lifetime ends.
bool LocalHttpServer::waitFor(int fd, short events) const {
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd fds[2] = {{fd, events, 0}, {stopEvent_, POLLIN, 0}};
        // Polls in slices of at most a second, so the deadline is checked again even when nothing
        // happens.
        int ready = ::poll(fds, 2, static_cast<int>(std::min<std::int64_t>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) return false;
        // The stop event is checked before fd, so a stop wins even when fd is also ready.
        if (fds[1].revents != 0) return false;
        if (ready > 0 && fds[0].revents != 0) return true;
    }
}

void LocalHttpServer::acceptLoop() {
    while (waitFor(listener_, POLLIN)) {
        int connection = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (connection < 0) continue;
        // accepted_ counts the refused connections too.
        if (accepted_++ >= maxConnections) {
            ::close(connection);
            continue;
        }
        int open = ++open_;
        int most = mostOpen_;
        // Raises mostOpen_ to the new count unless another thread already set it higher; a failed
        // compare_exchange_weak reloads most.
        while (open > most && !mostOpen_.compare_exchange_weak(most, open)) {
        }
        std::lock_guard lock(mutex_);
        connections_.emplace_back([this, connection] { serve(connection); });
    }
}

bool LocalHttpServer::sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed peer into a failed send instead of SIGPIPE, and the loop
        // returns false.
        ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent > 0) {
            data += sent;
            size -= static_cast<std::size_t>(sent);
        } else if (sent < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!waitFor(fd, POLLOUT)) return false;
        } else {
            return false;
        }
    }
    return true;
}

void LocalHttpServer::serve(int connection) {
    std::string buffer;
    char chunk[16 * 1024];
    while (true) {
        std::size_t headEnd = buffer.find("\r\n\r\n");
        if (headEnd == std::string::npos) {
            if (buffer.size() > maxHead || !waitFor(connection, POLLIN)) break;
            ssize_t received = ::recv(connection, chunk, sizeof chunk, 0);
            // Zero means the client closed; EAGAIN and EINTR just try again.
            if (received == 0 || (received < 0 && errno != EAGAIN && errno != EINTR)) break;
            if (received > 0) buffer.append(chunk, static_cast<std::size_t>(received));
            continue;
        }
        // The head keeps its last header's CRLF; erasing headEnd + 4 bytes also drops the blank
        // line.
        std::optional<HttpRequest> request = parseHead(std::string_view(buffer).substr(0, headEnd + 2));
        buffer.erase(0, headEnd + 4);
        // A bad request line closes the connection unanswered and unrecorded.
        if (!request) break;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(*request);
        }
        requestArrived_.notify_all();
        // The handler runs on this connection's thread outside the mutex, so several can run at
        // once.
        HttpResponse response = handler_(*request);
        if (response.stall) {
            // Until the client hangs up (or the server stops).
            while (waitFor(connection, POLLIN) && ::recv(connection, chunk, sizeof chunk, 0) > 0) {
            }
            break;
        }
        std::string head = "HTTP/1.1 " + std::to_string(response.status) + " Status\r\n";
        for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
        bool given = !response.body.empty();
        // Filler is used only when body is empty; e.g. bodyBytes 100000 sends 65536 then 34464
        // bytes of 'x'.
        std::size_t length = given ? response.body.size() : response.bodyBytes;
        // The larger of the real length and announcedBytes: announcing 1000 while sending 10 keeps
        // the client waiting.
        head += "Content-Length: " + std::to_string(std::max(length, response.announcedBytes)) + "\r\n\r\n";
        if (!sendAll(connection, head.data(), head.size())) break;
        // HEAD gets only the head, and the connection stays open for the next request.
        if (request->method == "HEAD") continue;
        std::string filler = given ? std::string() : std::string(64 * 1024, 'x');
        std::size_t left = length;
        bool delivered = true;
        while (left > 0 && delivered) {
            // A given body goes in one sendAll; filler in pieces of at most 64 KiB.
            std::size_t piece = given ? left : std::min(left, filler.size());
            const char* data = given ? response.body.data() + (length - left) : filler.data();
            delivered = sendAll(connection, data, piece);
            if (delivered) {
                bodyBytes_ += piece;
                left -= piece;
            }
        }
        if (!delivered) break;
        // Having announced more than it sent, the server holds on until the client hangs up, the
        // server stops or the deadline passes.
        if (response.announcedBytes > length) {
            while (waitFor(connection, POLLIN) && ::recv(connection, chunk, sizeof chunk, 0) > 0) {
            }
            break;
        }
    }
    ::close(connection);
    // Pairs with ++open_ in acceptLoop.
    --open_;
}

}  // namespace quendral::testing
