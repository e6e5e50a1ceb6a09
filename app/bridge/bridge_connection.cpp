/*
 * Wraps one non-blocking host socket. readAvailable feeds each recv into the framer and hands back
 * whole messages. write appends framed bytes to a queue, and flush sends from the queue's front,
 * keeping partial progress in writtenOfFront_ and the unsent total in queuedBytes_.
 */
#include "app/bridge/bridge_connection.h"

#include <cerrno>

#include <sys/socket.h>

namespace quendral {

BridgeConnection::BridgeConnection(std::string id, FileDescriptor socket, const Browser* browser,
                                   std::size_t maxQueuedBytes)
    : id_(std::move(id)), socket_(std::move(socket)), browser_(browser), maxQueuedBytes_(maxQueuedBytes) {}

BridgeConnection::ReadResult BridgeConnection::readAvailable(std::span<char> buffer) {
    for (;;) {
        ssize_t count = ::recv(socket_.get(), buffer.data(), buffer.size(), 0);
        if (count < 0 && errno == EINTR) continue;
        // Having no data yet is not a close: the default ReadResult is open with no payloads.
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return {};
        if (count <= 0) return {false, {}};
        try {
            return {true, framer_.append({buffer.data(), static_cast<std::size_t>(count)})};
        } catch (const NativeMessageError&) {
            return {false, {}};
        }
    }
}

bool BridgeConnection::write(std::string framed) {
    queuedBytes_ += framed.size();
    outgoing_.push_back(std::move(framed));
    // Flushing first means the limit counts only what the socket refused; a frame the socket takes
    // whole adds nothing to the total that is checked.
    return flush() && queuedBytes_ <= maxQueuedBytes_;
}

bool BridgeConnection::flush() {
    while (!outgoing_.empty()) {
        const std::string& front = outgoing_.front();
        ssize_t written = ::send(socket_.get(), front.data() + writtenOfFront_, front.size() - writtenOfFront_,
                                 MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (written <= 0) return false;
        writtenOfFront_ += static_cast<std::size_t>(written);
        // A partial send leaves the front string in place, and the next call resumes at
        // writtenOfFront_.
        queuedBytes_ -= static_cast<std::size_t>(written);
        if (writtenOfFront_ == front.size()) {
            outgoing_.pop_front();
            writtenOfFront_ = 0;
        }
    }
    return true;
}

}  // namespace quendral
